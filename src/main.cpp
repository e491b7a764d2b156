// SPDX-License-Identifier: MIT
#include <malloc.h>

#include "daemon/entry.hpp"

int main(int argc, char** argv) {
  // glibc raises its mmap threshold to the size of each large block freed, so that after one huge
  // reply (a tree with a window title of megabytes) later large buffers come from the heap and
  // stay held for the rest of a run that lasts all day. A fixed threshold hands every large
  // buffer back to the system when it is freed.
  (void)mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  return quorvex::runEntry(argc, argv);
}
