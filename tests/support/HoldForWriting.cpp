// hold_for_writing PATH: opens PATH for writing (appending nothing), says
// "ready" on standard output, and holds it until standard input ends.
// Standard C++, so that it is the same program on every system.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    const std::string name = argv[1];
    std::ofstream file(std::filesystem::path(std::u8string(name.begin(), name.end())),
        std::ios::binary | std::ios::app);
    if (!file)
        return 1;
    std::cout << "ready" << std::endl;
    while (std::cin.get() != std::char_traits<char>::eof()) { }
    return 0;
}
