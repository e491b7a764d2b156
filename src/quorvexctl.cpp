// SPDX-License-Identifier: MIT
#include "daemon/control_entry.hpp"

// Hands the arguments to runControlEntry and returns its result as exit status.
int main(int argc, char** argv) { return quorvex::runControlEntry(argc, argv); }
