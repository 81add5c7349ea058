// Entry point of the bundle packer.
#include <iostream>

#include "pack_args.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return bundlepack::Run(args, std::cout, std::cerr);
}
