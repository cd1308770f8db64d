// The driver and stroked fonts held in the program: the same bytes as the
// EGAVGA.BGI, TRIP.CHR and LITT.CHR files of the build, for registerbgidriver
// and registerbgifont. Library graph_builtin.
#pragma once

#include <cstdint>
#include <span>

namespace graph {

std::span<const uint8_t> builtin_egavga();
std::span<const uint8_t> builtin_triplex();
std::span<const uint8_t> builtin_small();

}  // namespace graph
