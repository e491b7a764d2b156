#include "daemon/main_loop.hpp"

namespace quorvex {

// Placeholder until the main loop lands.
int runLoopWithFPS(const std::string&, double) { return 1; }

}  // namespace quorvex
