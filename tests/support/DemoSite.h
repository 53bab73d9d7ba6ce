/*
 * Answers a recorded request with the demo content's reply, cut down to one byte range when a 200
 * reply meets a range header.
 */
#pragma once
// The demo site's answers for the test server, with the byte ranges a video
// element asks for. A test using this links demo_content.

#include "TestHttpServer.h"

#include "DemoContent.h"

#include <QRegularExpression>

namespace korvani::test {

inline CannedResponse DemoSiteResponse(const RecordedRequest& request)
{
    const demo::Reply reply = demo::ServeAddress(request.url.toStdString());
    CannedResponse response;
    response.status = reply.status;
    response.contentType = QByteArray::fromStdString(reply.contentType);
    response.body = QByteArray::fromStdString(reply.body);
    // A suffix range such as "bytes=-500" or a list of ranges does not match and gets the whole
    // body with status 200.
    static const QRegularExpression rangePattern(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
    const QRegularExpressionMatch range = rangePattern.match(QString::fromLatin1(request.header("range")));
    if (reply.status == 200 && range.hasMatch()) {
        const qsizetype total = response.body.size();
        const qsizetype first = range.captured(1).toLongLong();
        // For a body of 1000 bytes, "bytes=900-" and "bytes=900-5000" both give last = 999, so 100
        // bytes go out as "bytes 900-999/1000".
        const qsizetype last =
            range.captured(2).isEmpty() ? total - 1 : std::min<qsizetype>(total - 1, range.captured(2).toLongLong());
        if (first < total) {
            response.status = 206;
            response.headers = {
                {"Content-Range", QStringLiteral("bytes %1-%2/%3").arg(first).arg(last).arg(total).toLatin1()},
                {"Accept-Ranges", "bytes"}};
            response.body = response.body.mid(first, last - first + 1);
        }
    }
    return response;
}

} // namespace korvani::test
