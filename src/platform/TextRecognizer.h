#pragma once

#include "app/base/Result.h"

#include <QImage>
#include <QStringList>

#include <memory>

// The languages a recognition reads.
enum class OcrLanguages {
    RussianEnglish,
    Russian,
    English,
    // The engine looks at the script of the text first and reads it with the languages that
    // write in it; when it cannot tell, Russian and English.
    Automatic,
};

// Reads the printed lines of a still image with the installed OCR engine (Tesseract).
//
// Not thread-safe: one recogniser belongs to one thread at a time. It is cheap to create; the
// language data loads on the first call and stays loaded for the next call with the same
// languages, so keep a recogniser for as long as its thread reads text. A small picture (a
// selected area) is read on the calling thread alone; a big one (a whole screen) has its lines
// read side by side by the calling thread and a few shared helper threads, each with an engine
// of its own.
class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;

    // Blocks for the whole recognition (about a second for a screen area; a few for a full
    // screen, less with more processors). The lines of text in reading order, each without its
    // line end; lines with nothing but blanks are left out. An image without text gives no
    // lines. Every word comes back in one alphabet (LookAlikeLetters). Fails with a Russian
    // message when the language data is missing or the engine cannot take the image (a null
    // image included).
    virtual Result<QStringList> lines(const QImage& image, OcrLanguages languages) = 0;
};

// A recogniser on the installed engine; never null. When the engine's data is missing every
// call fails with a message naming the packages to install.
std::unique_ptr<TextRecognizer> makeTextRecognizer();
