// Files where ".." after a link picks another file than a textual clean-up
// of the path: work/ln leads to other/sub, so for the kernel (and cat)
// work/ln/../f.txt is work/other/f.txt, not work/f.txt.
#pragma once

#include "tests/support/TestFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

struct DotDotAfterALink {
    static constexpr const char *kGiven = "work/ln/../f.txt"; // relative to the folder

    std::string folder; // as given to the constructor
    std::string given = folder + "/" + kGiven;
    std::string meant; // work/other/f.txt, by its real path
    std::string lookAlike; // work/f.txt
    std::string plain = PatternBytes(300, 5);
    bool made = false; // whether all of it is there

    explicit DotDotAfterALink(const std::string &in)
        : folder(in)
    {
        for (const char *sub : { "/work", "/work/other", "/work/other/sub" })
            ::mkdir((folder + sub).c_str(), 0700);
        char *real = ::realpath(folder.c_str(), nullptr);
        meant = std::string(real ? real : folder.c_str()) + "/work/other/f.txt";
        std::free(real);
        lookAlike = folder + "/work/f.txt";
        WriteFile(meant, plain);
        WriteFile(lookAlike, "the file beside the link");
        made = real && ::symlink("other/sub", (folder + "/work/ln").c_str()) == 0;
    }
    bool lookAlikeUntouched() const { return ReadFile(lookAlike) == "the file beside the link"; }
};
