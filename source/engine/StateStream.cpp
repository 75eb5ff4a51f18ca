/*
 * Checks a serialised value tree byte by byte before JUCE parses it, so that malformed input gives
 * an invalid tree instead of reaching the parser. A recursive walk follows the format: type name,
 * property count, name and value pairs, child count, children. Each step consumes its bytes from
 * one shared cursor, and the first failure ends the whole walk. The walk builds nothing; once it
 * succeeds, JUCE reads the same bytes again from the start.
 */
#include "StateStream.h"

namespace vexo
{
    namespace
    {
        /** Walks the value-tree stream format, never reading past the end. */
        class StreamWalker
        {
        public:
            StreamWalker (const uint8_t* start, size_t size)
                : data (start)
                , remaining (size)
            {
            }

            // Consumes one node and, by recursion, its subtree. The root is depth 0, so depth 64
            // still passes and 65 fails, which bounds the stack that nested input can use.
            bool tree (int depth)
            {
                // A real state is three levels deep; anything far deeper is not ours.
                if (depth > maxDepth)
                    return false;

                size_t typeLength = 0;

                if (! string (typeLength) || typeLength == 0)
                    return false;

                int numProperties = 0;

                if (! count (numProperties))
                    return false;

                for (int i = 0; i < numProperties; ++i)
                {
                    size_t nameLength = 0;

                    // Array nesting is counted afresh from 0 for each property, independently of
                    // the node's own depth.
                    if (! string (nameLength) || nameLength == 0 || ! variant (0))
                        return false;
                }

                int numChildren = 0;

                if (! count (numChildren))
                    return false;

                for (int i = 0; i < numChildren; ++i)
                    if (! tree (depth + 1))
                        return false;

                return true;
            }

        private:
            static constexpr int maxDepth = 64;

            bool skip (size_t numBytes)
            {
                // Comparing before moving keeps `remaining` from wrapping below zero; on failure
                // the cursor stays put.
                if (numBytes > remaining)
                    return false;

                data += numBytes;
                remaining -= numBytes;
                return true;
            }

            /** A zero-terminated UTF-8 string; length excludes the terminator. */
            bool string (size_t& length)
            {
                // The search is bounded by `remaining`, so a missing terminator gives null. An
                // empty string succeeds with length 0, and callers that need a name refuse it
                // themselves.
                auto* end = static_cast<const uint8_t*> (std::memchr (data, 0, remaining));

                if (end == nullptr)
                    return false;

                length = (size_t) (end - data);
                return skip (length + 1);
            }

            // Reads a size byte, whose low seven bits count the magnitude bytes and whose top bit
            // is the sign, then the magnitude, lowest byte first. The bytes 02 2C 01 give 0x2C +
            // 0x100 = 300; 82 2C 01 gives -300; a lone 00 gives 0.
            bool compressedInt (int& value)
            {
                if (remaining == 0)
                    return false;

                const auto sizeByte = data[0];
                const auto numBytes = (size_t) (sizeByte & 0x7f);

                // The order matters: `skip (1)` passes the size byte first, so `remaining` is then
                // compared with the magnitude bytes alone.
                if (numBytes > 4 || ! skip (1) || remaining < numBytes)
                    return false;

                uint32_t magnitude = 0;

                for (size_t i = 0; i < numBytes; ++i)
                    magnitude |= (uint32_t) data[i] << (8 * i);

                skip (numBytes);
                value = (sizeByte & 0x80) != 0 ? -(int) magnitude : (int) magnitude;
                return true;
            }

            /** An element count: never negative, and each element takes at least one byte. */
            bool count (int& value)
            {
                return compressedInt (value) && value >= 0 && (size_t) value <= remaining;
            }

            // Consumes one value: a compressed length, a marker byte and the payload. The length
            // includes the marker, so an int has length 5: one marker byte and a payload of 4.
            bool variant (int depth)
            {
                enum Marker : uint8_t
                {
                    intMarker = 1,
                    boolTrue = 2,
                    boolFalse = 3,
                    doubleMarker = 4,
                    stringMarker = 5,
                    int64Marker = 6,
                    arrayMarker = 7,
                    binaryMarker = 8,
                    undefinedMarker = 9
                };

                if (depth > maxDepth)
                    return false;

                int numBytes = 0;

                if (! compressedInt (numBytes) || numBytes < 0 || (size_t) numBytes > remaining)
                    return false;

                if (numBytes == 0)
                    return true; // a void value

                const auto marker = data[0];
                const auto payload = (size_t) numBytes - 1;

                switch (marker)
                {
                    case intMarker:
                        return payload == 4 && skip (1 + payload);
                    case boolTrue:
                    case boolFalse:
                    case undefinedMarker:
                        return payload == 0 && skip (1);
                    case doubleMarker:
                    case int64Marker:
                        return payload == 8 && skip (1 + payload);
                    case stringMarker:
                    case binaryMarker:
                        return skip (1 + payload);
                    case arrayMarker:
                    {
                        // Taken before the cursor moves, while `data` still points at the marker
                        // that `numBytes` counts from.
                        const auto* arrayEnd = data + numBytes;
                        skip (1);
                        int numElements = 0;

                        if (! count (numElements))
                            return false;

                        for (int i = 0; i < numElements; ++i)
                            if (! variant (depth + 1))
                                return false;

                        // Elements are checked against the whole input, not the array's own
                        // length, so this catches those that overrun the array or stop short of
                        // its end.
                        return data == arrayEnd;
                    }
                    default:
                        return false;
                }
            }

            // The next unread byte, in memory the caller owns. Only `skip` moves it, together with
            // `remaining`, so their sum stays at the end of the input.
            const uint8_t* data;
            size_t remaining;
        };
    } // namespace

    juce::ValueTree readStateStream (const void* data, size_t numBytes)
    {
        if (data == nullptr || numBytes == 0)
            return {};

        StreamWalker walker (static_cast<const uint8_t*> (data), numBytes);

        // Success means a complete root tree was found; bytes left over after it do not cause a
        // refusal.
        if (! walker.tree (0))
            return {};

        return juce::ValueTree::readFromData (data, numBytes);
    }
} // namespace vexo
