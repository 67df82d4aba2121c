// Reading /proc/net/route, apart from the rest of the route table code: the
// privileged helper reads no file and builds the rest without this.
#include <fstream>
#include <sstream>

#include "RouteTable.h"

namespace zarvent::probe {

std::vector<Route> ReadRouteTable(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return ParseRouteTable(text.str());
}

}  // namespace zarvent::probe
