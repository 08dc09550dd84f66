// The remote-object protocol's messages on a byte stream: the header line
// ("remote ", optional flags and content length, "message " and the
// selector, the atoms), the optional content block, and the reader that
// takes one message off a connection. Stateless, so that the fuzz target
// and the tests can build it on its own.
#pragma once

#include <string>

#include "qor/qor_types.h"

namespace qor::app::remote {

// Limits on what a peer may send: a longer line, or a longer content block,
// closes the connection instead of growing without bound.
constexpr long kMaxLine = 64 * 1024;
constexpr long kMaxContent = 64L * 1024 * 1024;
// The header up to the end of the selector is built in a buffer of this size.
constexpr long kHeaderBuffer = 2048;

// Bit 0 of the flags: not to be run from inside another request's wait.
constexpr long kFlagNotFromWait = 1;

// Where a message is read from: "readline" and "read" of a connection.
class byte_source {
public:
    virtual ~byte_source() = default;
    // One line without its line end, in a new block (sysmem_freeptr) with its
    // length: 0 when a line feed ended it, -1 otherwise (the text so far may
    // still be handed over).
    virtual long readline(char **text, long *length) = 0;
    // Exactly size bytes unless the stream ends first: the count read, -1 on
    // failure.
    virtual long read(char *buffer, long size) = 0;
};

// One message; its atoms (sysmem) and content (sysmem) are owned.
struct message {
    symbol *selector = nullptr;
    long argc = 0;
    atom *argv = nullptr;
    long flags = 0;
    long content_length = 0;
    char *content = nullptr;

    message() = default;
    message(const message &) = delete;
    message &operator=(const message &) = delete;
    ~message() { clear(); }
    void clear();
};

// The header line's fields, without reading atoms.
struct header {
    long flags = 0;
    long content_length = 0;
    std::string selector;
    std::size_t rest = 0;  // where the atoms' text starts in the line
    bool has_rest = false;
};

// Parses one header line: false when it is not a message.
bool parse_header(const char *line, header &out);

// Reads one message: lines until a non-empty one, its header, its atoms, and
// the content block. 0; the readline error; -1 for no line, an invalid line,
// a content length out of bounds or a short content block.
long read_message(byte_source &source, message &out);

// The bytes of one message as sent: header line, line end, content and a
// second line end. False when the selector is missing, the header up to
// the selector does not fit its buffer, or the atoms' text holds a line
// break (which the reader would take for the end of the line).
bool format_message(symbol *selector, long argc, atom *argv, long flags, long content_length,
                    const char *content, std::string &header_out, std::string &atoms_out);

// A byte source over bytes in memory (the fuzz target, the tests).
class memory_source : public byte_source {
public:
    memory_source(const char *bytes, std::size_t size) : bytes_(bytes), size_(size) {}
    long readline(char **text, long *length) override;
    long read(char *buffer, long size) override;

private:
    const char *bytes_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Reads a line a byte at a time through next (1 a byte, else the end or a
// failure) into a new block: carriage returns are skipped, a line feed ends
// the line; longer than kMaxLine fails. The shared line reader of the
// connections.
template <class NextByte>
long read_line(NextByte &&next, char **text, long *length);

}  // namespace qor::app::remote

#include "app/remote/remote_message_inl.h"
