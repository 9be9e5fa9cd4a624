#pragma once

#include "platform/Workspace.h"

#include <QList>
#include <QUrl>

// Takes the addresses and files the application hands to the desktop's programs, instead of them.
class UrlCatcher {
public:
    UrlCatcher()
    {
        Workspace::setCatcher([this](const QUrl& url) { urls << url; });
    }
    ~UrlCatcher() { Workspace::setCatcher({}); }
    UrlCatcher(const UrlCatcher&) = delete;
    UrlCatcher& operator=(const UrlCatcher&) = delete;

    QList<QUrl> urls;
};
