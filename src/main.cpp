// SPDX-License-Identifier: MIT
#include "daemon/entry.hpp"

int main(int argc, char** argv) { return quorvex::runEntry(argc, argv); }
