/*
 * Tests the URL rule on real files in a scratch folder, because IsOwnFile follows links and
 * resolves paths on disk. A table pairs each URL with the expected answer and one loop checks
 * them; LocalOnly itself takes no part.
 */
#include "request_filter.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "kt/testing/scratch_dir.h"

namespace webloop {
namespace {

TEST(RequestFilter, OnlyThePluginsOwnFilesPass) {
    const kt::testing::ScratchDir scratch;
    const QDir dir(QString::fromStdString(scratch.path()));
    ASSERT_TRUE(dir.exists());
    const QString root = dir.path() + "/pages";
    ASSERT_TRUE(QDir().mkpath(root + "/pictures"));
    // Begins with the same letters as the root, to catch a comparison that forgets the slash after
    // it.
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/pages2"));
    for (const QString& name : {root + "/article.html", root + "/pictures/photo-1.jpg",
                                dir.path() + "/secret.txt", dir.path() + "/pages2/x.html"}) {
        QFile f(name);
        // The files have to exist: an existing path is judged with its links followed, a missing
        // one only by its cleaned-up text.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A link inside the folder that leads out of it.
    ASSERT_TRUE(QFile::link(dir.path() + "/secret.txt", root + "/out.html"));

    struct Case {
        QUrl url;
        bool allowed;
    };
    const Case cases[] = {
        {QUrl::fromLocalFile(root + "/article.html"), true},
        {QUrl::fromLocalFile(root + "/pictures/photo-1.jpg"), true},
        {QUrl::fromLocalFile(root + "/not-made-yet.html"), true}, // refused by the engine as missing
        {QUrl("data:text/plain,hello"), true},
        {QUrl("blob:file:///0b4b7c36"), true},
        {QUrl::fromLocalFile(root + "/../secret.txt"), false},
        {QUrl::fromLocalFile(root + "/out.html"), false},
        {QUrl::fromLocalFile(dir.path() + "/pages2/x.html"), false}, // a name that only begins alike
        {QUrl::fromLocalFile(root), false},
        {QUrl("file:///etc/passwd"), false},
        {QUrl("file://server/share" + root + "/article.html"), false},
        {QUrl("http://127.0.0.1:8080/article.html"), false},
        {QUrl("https://example.org/"), false},
        {QUrl("ws://127.0.0.1/socket"), false},
        {QUrl("ftp://127.0.0.1/"), false},
        {QUrl("qrc:/page.html"), false},
        {QUrl(), false},
    };
    for (const Case& c : cases) {
        // The URL is printed on failure, since the loop alone would not tell which row went wrong.
        EXPECT_EQ(IsOwnFile(c.url, root), c.allowed) << c.url.toString().toStdString();
    }
    // With an empty root no file passes, not even one that passed above.
    EXPECT_FALSE(IsOwnFile(QUrl::fromLocalFile(root + "/article.html"), QString()));
}

} // namespace
} // namespace webloop
