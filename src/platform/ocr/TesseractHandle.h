#pragma once

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>

// Owners for what the Tesseract API hands out.

// An engine instance: End() releases its models before it is deleted.
struct TessApiDelete {
    void operator()(tesseract::TessBaseAPI* api) const
    {
        api->End();
        delete api;
    }
};
using TessApiPtr = std::unique_ptr<tesseract::TessBaseAPI, TessApiDelete>;

using TessIteratorPtr = std::unique_ptr<tesseract::ResultIterator>;

// Texts the engine allocates with new[].
using TessTextPtr = std::unique_ptr<char[]>;

// The engine's diagnostics ("Estimating resolution …") are not ours to print.
inline void silenceTesseract(tesseract::TessBaseAPI& api)
{
    api.SetVariable("debug_file", "/dev/null");
}
