// What every transform does the same way on every system: the texts of its
// refusals, the temporary file's first name and the XOR with the key.
#include "coding/FileTransform.h"

#include "files/SecretWipe.h"
#include "l10n/Translate.h"

#include <cstdint>
#include <cstring>

TransformReporter::~TransformReporter() = default;
TransformProgress::~TransformProgress() = default;

void TransformReporter::ReportRefusalFor(TransformRefusal refusal, int)
{
    ReportRefusal(refusal);
}

void TransformReporter::ReportLeftover(const Leftover &) { }

const char *TransformRefusalMessage(TransformRefusal refusal)
{
    switch (refusal) {
    case TransformRefusal::CannotOpenSource:
        return Tr("Cannot open source file! Try to browse it again!");
    case TransformRefusal::CannotCreateTemp:
        break;
    }
    return Tr("Cannot create temp file! Maybe there's not enough free space!");
}

std::string TempFilePath(const std::string &folder)
{
    return folder + kTempFileName;
}

void XorWithKey(unsigned char *data, std::size_t size, const unsigned char *key)
{
    // The key is held in four 16-byte lanes for the whole loop, and each
    // lane of a block is loaded, XORed and stored straight back: a block
    // copied whole to a local made GCC store it to the stack and load it
    // again, at half the speed.
    using Lane = std::uint64_t __attribute__((vector_size(16)));
    static_assert(KEY_SIZE == 4 * sizeof(Lane));
    Lane words[4];
    std::memcpy(words, key, KEY_SIZE);
    const Lane k0 = words[0], k1 = words[1], k2 = words[2], k3 = words[3];
    const auto xorLane = [](unsigned char *at, Lane k) {
        Lane lane;
        std::memcpy(&lane, at, sizeof lane);
        lane ^= k;
        std::memcpy(at, &lane, sizeof lane);
    };
    std::size_t done = 0;
    for (; done + KEY_SIZE <= size; done += KEY_SIZE) {
        unsigned char *block = data + done;
        xorLane(block, k0);
        xorLane(block + 16, k1);
        xorLane(block + 32, k2);
        xorLane(block + 48, k3);
    }
    for (std::size_t i = 0; done + i < size; ++i)
        data[done + i] ^= key[i];
    // The key is as secret as the password: leave no copy on the stack.
    WipeSecret(words, sizeof words);
}
