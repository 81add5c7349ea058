// FrameCutter: the rule that cuts received bytes into frames, with the growth of the buffer
// they arrive in.
#pragma once

#include <cstdint>
#include <string>

#include "net/errors.h"
#include "net/net_helper.h"
#include "net/settings.h"

namespace Net::Common {

class FrameCutter {
public:
    // Walks buf[0, filled) and calls deliver(bodyOffset, L) for each complete frame in order.
    // Answers the bytes consumed. When an incomplete frame follows whose L + 4 exceeds capacity,
    // *needed is set to L + 4, else to 0. Raises DecodeError for L below 5 or above
    // TransportSettings::MaxFrameLength().
    template <typename Deliver>
    static int Cut(const uint8_t* buf, int filled, int capacity, int* needed, Deliver&& deliver) {
        constexpr int head = Helper::NetHelper::PackHeadSize;
        int pos = 0;
        if (needed) *needed = 0;
        const int max = TransportSettings::MaxFrameLength();
        while (filled - pos > head) {
            const int32_t len = Helper::NetHelper::ToInt32(buf + pos);
            if (len < 5 || len > max) throw DecodeError("Recv error len " + std::to_string(len));
            if (filled - pos - head < len) {
                if (needed && len + head > capacity) *needed = len + head;
                break;
            }
            deliver(pos + head, static_cast<int>(len));
            pos += head + len;
        }
        return pos;
    }

    // The next capacity of a full buffer of capacity bytes holding the start of a frame of
    // needed bytes: doubled, but never beyond what the frame needs.
    static int NextCapacity(int capacity, int needed);
    // After a Cut of buffer[0, filled) that consumed bytes and set needed: moves the rest to the
    // front and answers its size. A buffer the rest fills is doubled (up to needed), so a stated
    // length costs memory only as its bytes arrive; a grown buffer goes back to a pooled one
    // once what is left fits there.
    static int Settle(Bytes& buffer, int filled, int consumed, int needed);
};

}  // namespace Net::Common
