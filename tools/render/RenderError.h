#pragma once

#include <stdexcept>
#include <string>

namespace vexo::render
{
    /** Something the user asked for cannot be done: a bad argument, a missing or unreadable file, a
        broken preset or model document. Raised before any output is written; vexo-render prints the
        message on one line and exits with code 2, or, for one file of a batch, goes on with the
        others and exits with code 1. */
    class RenderError : public std::runtime_error
    {
    public:
        explicit RenderError (const std::string& message)
            : std::runtime_error (message)
        {
        }
    };
} // namespace vexo::render
