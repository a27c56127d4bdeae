// No network at all: the browser may load the plug-in's own pages and their
// files, and nothing else.
#pragma once

#include <QString>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

#include <atomic>
#include <cstdint>

namespace webloop {

// True for a file: URL whose path, with "." and ".." resolved and links
// followed, lies inside `root` (an absolute folder without a trailing
// slash); data: and blob: URLs, which the page makes itself, pass too.
// Every other scheme and every other file is refused.
bool IsOwnFile(const QUrl& url, const QString& root);

class LocalOnly final : public QWebEngineUrlRequestInterceptor {
public:
    explicit LocalOnly(QString root, QObject* parent = nullptr);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    // Requests refused so far.
    std::uint64_t Refused() const { return refused_.load(); }

private:
    QString root_;
    std::atomic<std::uint64_t> refused_{0};
};

} // namespace webloop
