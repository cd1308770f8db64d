// INDXMODL: the page index. One pass over the menu or help file records where
// each "@" line starts; navigation seeks the open file to those positions.
#include "velm/INDXMODL.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/graph/graph.h"
#include "velm/GCOLORS.h"
#include "velm/VELM.h"

namespace velm {

int32_t IndxArea[kIndexSlots] = {};
int32_t IndxPtr = -1;
int16_t MaxNdx = kMenuMaxNdx;
int32_t FilePos = 0;
int32_t EofPtr = 0;
dos::TextStream* Fil = nullptr;
dos::TextStream* A_File = nullptr;
console::TextCode A_Code = console::TextCode::Cp437;

namespace {

// Moves to slot IndxPtr: seeks the indexed file there.
int16_t Go_Slot() {
  if (IndxPtr < 0) IndxPtr = 0;
  if (IndxPtr >= kIndexSlots) IndxPtr = kIndexSlots - 1;
  FilePos = IndxArea[IndxPtr];
  if (Fil) Fil->seek(FilePos);
  return static_cast<int16_t>(IndxPtr);
}

// The menu file has more pages than the table holds: an orderly stop.
[[noreturn]] void Too_Many_Pages() {
  Tell(Seen::Too_Many_Pages);
  // On a re-index from the help file we are in graphics; the message must be
  // readable, so leave graphics first.
  if (dos::in_graphics()) graph::closegraph();
  dos::printf("\n Menu has more than %d pages.\n", MaxNdx - 1);
  dos::delay(1000);
  dos::exit(0);
}

}  // namespace

int Get_Line(dos::TextStream* f, char* buf, int size) {
  if (!f || !buf || size <= 1) return -1;
  const int room = (size < kLineSize ? size : kLineSize) - 1;
  char line[kLineSize];
  int n = 0;
  for (;;) {
    const int c = f->getc();
    if (c == EOF) return -1;  // nothing left, or a line that never ended
    if (n < room) line[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  line[n] = '\0';
  std::memcpy(buf, line, static_cast<std::size_t>(n) + 1);
  return static_cast<int>(std::strlen(line));
}

int16_t InitNdx(int func, dos::TextStream* active_file) {
  Fil = active_file;
  MaxNdx = func != 0 ? kHelpMaxNdx : kMenuMaxNdx;
  return 0;
}

int16_t Clear_Indexes() {
  // Every slot, not only those up to MaxNdx: a help file's index may reach
  // the table's last slot, and a position left there would pass for a page
  // of the next file indexed (its last page found past its end mark).
  for (int k = 0; k < kIndexSlots; ++k) IndxArea[k] = 0;
  IndxPtr = 0;
  return 0;
}

int16_t Reset_Ptr() {
  IndxPtr = -1;
  return static_cast<int16_t>(IndxPtr);
}

int16_t IndxGen(int func, int32_t pos) {
  if (func == 0 && IndxPtr + 1 > MaxNdx - 1) Too_Many_Pages();
  // The help file is not limited to MaxNdx pages, but the table is: pages
  // past its last slot are left out.
  if (IndxPtr + 1 >= kIndexSlots) return static_cast<int16_t>(IndxPtr);
  ++IndxPtr;
  FilePos = pos;
  IndxArea[IndxPtr] = pos;
  EofPtr = pos;
  return static_cast<int16_t>(IndxPtr);
}

int16_t Current_Page() {
  if (IndxPtr > MaxNdx) {
    if (Fil) Fil->rewind();
    IndxPtr = 0;
  }
  return Go_Slot();
}

int16_t NxtPage() {
  ++IndxPtr;
  if (IndxPtr > MaxNdx || IndxPtr >= kIndexSlots || IndxPtr < 0 || IndxArea[IndxPtr] == 0)
    IndxPtr = 0;
  return Go_Slot();
}

int16_t PrevPage2() {
  IndxPtr = IndxPtr - 1 < 0 ? 0 : IndxPtr - 1;
  return Go_Slot();
}

int16_t FstPage() {
  IndxPtr = 0;
  return Go_Slot();
}

int16_t LastPage2() {
  // The first free slot after the current one follows the end mark; the last
  // page stands before the end mark. A help file can fill every slot, the end
  // mark in the table's last one or left out: its last page is then the last
  // slot that navigation reaches.
  int32_t last = kIndexSlots - 2;
  const int32_t start = IndxPtr + 1 < 1 ? 1 : IndxPtr + 1;
  for (int32_t k = start; k < kIndexSlots; ++k) {
    if (IndxArea[k] == 0) {
      last = k - 2;
      break;
    }
  }
  if (last > MaxNdx) last = MaxNdx;
  IndxPtr = last < 0 ? 0 : last;
  return Go_Slot();
}

namespace {

// The encoding of all of a file's bytes; the file is left at its start.
console::TextCode File_Code(dos::TextStream* f) {
  f->rewind();
  std::string bytes;
  for (int c = f->getc(); c != EOF; c = f->getc()) bytes += static_cast<char>(c);
  f->rewind();
  return console::text_code(bytes);
}

}  // namespace

int16_t Do_Indexes(dos::TextStream* active_file) {
  A_File = active_file;
  if (!active_file) return 0;
  // The file's encoding, decided once for all of it each time it is read in
  // (a file edited meanwhile is read again).
  A_Code = File_Code(active_file);
  active_file->rewind();
  Clear_Indexes();
  Reset_Ptr();
  // Each position is the true offset at which its line starts; the end mark
  // is the start of the last complete line (the start of the file when there
  // is none).
  int32_t last_line = 0;
  for (;;) {
    const int32_t pos = active_file->tell();
    if (Get_Line(active_file, ColorInfo, kColorInfoSize) == -1) break;
    last_line = pos;
    if (ColorInfo[0] == '@') IndxGen(useini, pos);
  }
  IndxGen(useini, last_line);
  active_file->rewind();
  return 0;
}

void Reset_INDXMODL() {
  std::memset(IndxArea, 0, sizeof IndxArea);
  IndxPtr = -1;
  MaxNdx = kMenuMaxNdx;
  FilePos = 0;
  EofPtr = 0;
  Fil = nullptr;
  A_File = nullptr;
  A_Code = console::TextCode::Cp437;
}

}  // namespace velm
