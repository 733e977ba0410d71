// What is the same on every system: the text kept elsewhere, and the
// arguments filled in.
#include "l10n/Translate.h"

std::string TrText(std::string_view text)
{
    return Tr(std::string(text).c_str());
}

std::string Fill(std::string_view text, std::initializer_list<std::string_view> args)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const std::size_t n = static_cast<std::size_t>(text[i + 1] - '1');
            if (n < args.size()) {
                out.append(args.begin()[n]);
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}
