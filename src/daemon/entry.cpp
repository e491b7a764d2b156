#include "daemon/entry.hpp"

namespace quorvex {

int runEntry(int, char**) { return 0; }

}  // namespace quorvex
