// Runs the path module's text operations for path_reference.mjs: one JSON
// request a line on standard input ({"op": ..., "args": [...]}), one JSON
// answer a line on standard output. "syntax": "win" asks for the Windows
// rules (any host).
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/framework/modules/path_ops.h"

int main() {
  using namespace fw::modules;
  for (std::string line; std::getline(std::cin, line);) {
    const auto request = nlohmann::json::parse(line);
    const std::string op = request["op"];
    const auto args = request["args"].get<std::vector<std::string>>();
    const base::PathSyntax& syntax =
        request.value("syntax", "") == "win" ? base::winpath::syntax() : base::posixpath::syntax();
    nlohmann::json out;
    if (op == "normalize") out = normalize_path(args.at(0), syntax);
    else if (op == "join") out = join_paths(args, syntax);
    else if (op == "resolve") out = resolve_paths(std::vector(args.begin() + 1, args.end()), args.at(0), syntax);
    else if (op == "dirname") out = path_dirname(args.at(0), syntax);
    else if (op == "basename") out = path_basename(args.at(0), {}, syntax);
    else if (op == "extname") out = path_extname(args.at(0), syntax);
    else if (op == "isAbsolute") out = path_is_absolute(args.at(0), syntax);
    std::cout << out.dump() << '\n';
  }
}
