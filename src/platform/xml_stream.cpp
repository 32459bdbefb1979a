// XML through expat's push parser: each block is handed to XML_Parse as it
// comes, and expat keeps only the part of a tag that a block cut in two.
#include "platform/xml_stream.h"

#include <expat.h>

#include <climits>
#include <cstdlib>

struct xml_stream {
    XML_Parser parser;
    xml_handlers handlers;
    int stopped;
};

static void on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
    xml_stream* x = static_cast<xml_stream*>(data);
    x->handlers.start(x->handlers.user, name, attributes);
}

static void on_end(void* data, const XML_Char* name) {
    xml_stream* x = static_cast<xml_stream*>(data);
    x->handlers.end(x->handlers.user, name);
}

static void on_text(void* data, const XML_Char* text, int length) {
    xml_stream* x = static_cast<xml_stream*>(data);
    x->handlers.text(x->handlers.user, text, length);
}

xml_stream* xml_open(const xml_handlers* handlers) {
    xml_stream* x = static_cast<xml_stream*>(std::calloc(1, sizeof(xml_stream)));
    if (x == nullptr) return nullptr;
    // No encoding forced: the document's declaration (UTF-8 when it has
    // none) says how its bytes are read; what the handlers get is UTF-8.
    x->parser = XML_ParserCreate(nullptr);
    if (x->parser == nullptr) {
        std::free(x);
        return nullptr;
    }
    x->handlers = *handlers;
    XML_SetUserData(x->parser, x);
    XML_SetElementHandler(x->parser, on_start, on_end);
    XML_SetCharacterDataHandler(x->parser, on_text);
    // Parameter entities and the external subset are never read, so no
    // file or address named in a document is ever opened.
    XML_SetParamEntityParsing(x->parser, XML_PARAM_ENTITY_PARSING_NEVER);
    return x;
}

int xml_feed(xml_stream* x, const char* data, std::size_t size, int last) {
    if (x->stopped) return 0;
    // XML_Parse takes an int: a large block goes in pieces.
    while (size > INT_MAX / 2) {
        if (XML_Parse(x->parser, data, INT_MAX / 2, 0) != XML_STATUS_OK) return 0;
        data += INT_MAX / 2;
        size -= INT_MAX / 2;
    }
    return XML_Parse(x->parser, data, static_cast<int>(size), last) == XML_STATUS_OK;
}

void xml_stop(xml_stream* x) {
    x->stopped = 1;
    XML_StopParser(x->parser, XML_FALSE);
}

const char* xml_error(xml_stream* x, unsigned long* line, unsigned long* column) {
    enum XML_Error code = XML_GetErrorCode(x->parser);
    if (code == XML_ERROR_NONE || code == XML_ERROR_ABORTED) return nullptr;
    *line = XML_GetCurrentLineNumber(x->parser);
    // expat counts columns from 0.
    *column = XML_GetCurrentColumnNumber(x->parser) + 1;
    return XML_ErrorString(code);
}

void xml_close(xml_stream* x) {
    if (x == nullptr) return;
    XML_ParserFree(x->parser);
    std::free(x);
}
