// Stand-in for the key decoder while it is not in the tree: every byte is a
// plain key (LF as Enter, DEL as Backspace), no escape sequences, no
// timeout. Built into the test programs only, never into the product.
#include <cstdint>
#include <deque>

#include "platform/terminal/key_decoder.h"

struct KeyDecoderState {
    std::deque<uint8_t> Bytes;
};

KeyDecoderState* CreateKeyDecoder(bool) { return new KeyDecoderState; }
void DestroyKeyDecoder(KeyDecoderState* decoder) { delete decoder; }

void FeedKeyBytes(KeyDecoderState* decoder, const uint8_t* bytes, size_t count, int64_t)
{
    for (size_t i = 0; i < count; ++i) decoder->Bytes.push_back(bytes[i]);
}

int TakePcKey(KeyDecoderState* decoder, int64_t, uint8_t out[2])
{
    if (decoder->Bytes.empty()) return 0;
    uint8_t b = decoder->Bytes.front();
    decoder->Bytes.pop_front();
    out[0] = b == '\n' ? 13 : b == 0x7F ? 8 : b;
    return 1;
}

int MsUntilKeyTimeout(const KeyDecoderState*, int64_t) { return -1; }
