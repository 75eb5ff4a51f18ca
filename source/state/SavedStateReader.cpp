/*
 * Checks a binary value-tree block before JUCE parses it. readSavedState runs a StreamWalker over
 * the bytes; its tree() reads a type name, a counted list of name and value pairs and a counted
 * list of children, calling itself for each child. The walker keeps one cursor, data and
 * remaining, which moves only through skip(), so each successful step leaves it at the start of
 * the next field. The first failed check unwinds as false and yields an invalid tree. After a
 * complete walk the same block is handed to JUCE from its beginning.
 */
#include "SavedStateReader.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace vexo
{
    namespace
    {
        /** Well-formed UTF-8 as Unicode defines it: no stray continuation byte, no overlong form,
            no surrogate, nothing above U+10FFFF. The framework re-encodes anything else into
            different bytes, so a tree holding it would not read back as itself once saved. */
        bool isWellFormedUtf8 (const uint8_t* text, size_t length)
        {
            size_t i = 0;

            while (i < length)
            {
                const auto lead = text[i];

                if (lead < 0x80)
                {
                    ++i;
                    continue;
                }

                size_t extra = 0;
                uint8_t low = 0x80, high = 0xbf; // the range of the first continuation byte

                // 0x80 to 0xbf are continuation bytes, and 0xc0 and 0xc1 could only begin overlong
                // two-byte forms, so none of them matches a branch here and the text is refused.
                if (lead >= 0xc2 && lead <= 0xdf)
                    extra = 1;
                else if (lead >= 0xe0 && lead <= 0xef)
                {
                    extra = 2;
                    // After 0xe0, a second byte below 0xa0 would spell a code point under U+0800,
                    // which fits in two bytes. After 0xed, one above 0x9f would land in the
                    // surrogates, U+D800 to U+DFFF.
                    low = lead == 0xe0 ? 0xa0 : 0x80;
                    high = lead == 0xed ? 0x9f : 0xbf;
                }
                else if (lead >= 0xf0 && lead <= 0xf4)
                {
                    extra = 3;
                    // The same idea for four bytes: 0xf0 0x8f would still be below U+10000, and
                    // 0xf4 0x90 would already be U+110000.
                    low = lead == 0xf0 ? 0x90 : 0x80;
                    high = lead == 0xf4 ? 0x8f : 0xbf;
                }
                else
                    return false;

                // The lead byte is included in length - i, hence <=: a three-byte form (extra = 2)
                // with two bytes left is cut short. The indexed reads below rely on this test.
                if (length - i <= extra)
                    return false;

                if (text[i + 1] < low || text[i + 1] > high)
                    return false;

                for (size_t k = 2; k <= extra; ++k)
                    if ((text[i + k] & 0xc0) != 0x80)
                        return false;

                i += extra + 1;
            }

            return true;
        }

        /** The stream stores doubles as their little-endian IEEE bits. */
        bool isFiniteDouble (const uint8_t* bytes)
        {
            uint64_t bits = 0;

            // Built with shifts, so the result does not depend on the machine's byte order or on
            // the pointer's alignment. The caller must have eight readable bytes.
            for (size_t i = 0; i < 8; ++i)
                bits |= (uint64_t) bytes[i] << (8 * i);

            double value;
            std::memcpy (&value, &bits, sizeof (value));
            return std::isfinite (value);
        }

        /** Walks the value-tree stream format, never reading past the end. */
        class StreamWalker
        {
        public:
            StreamWalker (const uint8_t* start, size_t size)
                : data (start)
                , remaining (size)
            {
            }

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

                    // The array nesting inside a value is counted from zero, apart from the depth
                    // of the tree that holds it.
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

            // On failure the cursor stays where it was.
            bool skip (size_t numBytes)
            {
                if (numBytes > remaining)
                    return false;

                data += numBytes;
                remaining -= numBytes;
                return true;
            }

            /** A zero-terminated string of well-formed UTF-8; length excludes the terminator. */
            bool string (size_t& length)
            {
                auto* end = static_cast<const uint8_t*> (std::memchr (data, 0, remaining));

                if (end == nullptr)
                    return false;

                length = (size_t) (end - data);
                // The terminator was found within the remaining bytes, so this skip, which also
                // consumes it, has room.
                return isWellFormedUtf8 (data, length) && skip (length + 1);
            }

            // The size byte holds the number of magnitude bytes in its low seven bits and the sign
            // in its top bit. For example 02 2c 01 is 0x012c = 300, 82 2c 01 is -300, and a lone
            // 00 is zero.
            bool compressedInt (int& value)
            {
                if (remaining == 0)
                    return false;

                const auto sizeByte = data[0];
                const auto numBytes = (size_t) (sizeByte & 0x7f);

                // The last test runs after skip (1), so it compares only the bytes behind the size
                // byte. More than four magnitude bytes would not fit the 32-bit accumulator.
                if (numBytes > 4 || ! skip (1) || remaining < numBytes)
                    return false;

                uint32_t magnitude = 0;

                for (size_t i = 0; i < numBytes; ++i)
                    magnitude |= (uint32_t) data[i] << (8 * i);

                skip (numBytes);

                // In 64 bits: a magnitude of 2^31 and more fits no int, either sign.
                const auto wide = (sizeByte & 0x80) != 0 ? -(int64_t) magnitude : (int64_t) magnitude;

                if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
                    return false;

                value = (int) wide;
                return true;
            }

            /** An element count: never negative, and each element takes at least one byte. */
            bool count (int& value)
            {
                // The count itself has been consumed by now, so it is compared with the bytes left
                // for the elements. This also bounds the loops that use it: a count of a million
                // in a short block fails at once.
                return compressedInt (value) && value >= 0 && (size_t) value <= remaining;
            }

            // A value is a length, a marker byte and a payload, with the marker included in the
            // length. An int is therefore 01 05 (length 5), marker 1 and four bytes.
            bool variant (int depth)
            {
                enum Marker : uint8_t
                {
                    // These numbers are the bytes stored in the stream, so changing one changes
                    // which saved blocks can be read.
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
                // numBytes is at least 1 here, so the subtraction cannot wrap.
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
                        // The size test has to come first, because isFiniteDouble reads eight
                        // bytes without checking.
                        return payload == 8 && isFiniteDouble (data + 1) && skip (1 + payload);
                    case int64Marker:
                        return payload == 8 && skip (1 + payload);
                    case stringMarker:
                    {
                        // The text runs to its terminator (or the payload's end); the framework
                        // drops anything after a terminator.
                        const auto* text = data + 1;
                        // The search stops at the payload's end so that it cannot run on into the
                        // next field; the skip takes the whole payload wherever the terminator is.
                        const auto* terminator = static_cast<const uint8_t*> (std::memchr (text, 0, payload));
                        const auto textLength = terminator != nullptr ? (size_t) (terminator - text) : payload;
                        return isWellFormedUtf8 (text, textLength) && skip (1 + payload);
                    }
                    case binaryMarker:
                        return skip (1 + payload);
                    case arrayMarker:
                    {
                        // Taken before the cursor moves. The elements are checked against the
                        // whole block, not against this array's length, so the final comparison is
                        // what makes them end exactly where the array says it does.
                        const auto* arrayEnd = data + numBytes;
                        skip (1);
                        int numElements = 0;

                        if (! count (numElements))
                            return false;

                        for (int i = 0; i < numElements; ++i)
                            if (! variant (depth + 1))
                                return false;

                        return data == arrayEnd;
                    }
                    default:
                        return false;
                }
            }

            const uint8_t* data;
            size_t remaining;
        };
    } // namespace

    juce::ValueTree readSavedState (const void* data, size_t numBytes)
    {
        if (data == nullptr || numBytes == 0)
            return {};

        StreamWalker walker (static_cast<const uint8_t*> (data), numBytes);

        if (! walker.tree (0))
            return {};

        return juce::ValueTree::readFromData (data, numBytes);
    }
} // namespace vexo
