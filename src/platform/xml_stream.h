// An XML document read as a stream of events by the distribution's expat:
// fed block by block, so that a document of any size is read in the memory
// of its largest tag. Names, attribute values and text come as UTF-8 with
// entities and character references decoded (those of the document's own
// DTD too); external entities and DTDs are never fetched, and expat's guard
// against entities that expand without bound stays on. Called by the
// game-record readers (src/records).
#pragma once
#include <cstddef>

// What the reader hears. attributes is name, value, name, value, ..., null.
// text may come in any number of pieces.
struct xml_handlers {
    void* user;
    void (*start)(void* user, const char* name, const char** attributes);
    void (*end)(void* user, const char* name);
    void (*text)(void* user, const char* text, int length);
};

struct xml_stream;

// A parser for one document; null when no memory could be had.
xml_stream* xml_open(const xml_handlers* handlers);
// The next block of the document (last: nothing follows it). 1 while the
// document is well-formed so far; 0 when it is not, or a handler stopped it.
int xml_feed(xml_stream* x, const char* data, std::size_t size, int last);
// Called from a handler: nothing more is read.
void xml_stop(xml_stream* x);
// Why the document is not well-formed ("mismatched tag") and where, line
// and column from 1; null when it is, or when a handler stopped it.
const char* xml_error(xml_stream* x, unsigned long* line, unsigned long* column);
void xml_close(xml_stream* x);
