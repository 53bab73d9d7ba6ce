/*
 * Builds the message for a failed fetch in two steps, first the cause for its kind with any figure
 * filled in, then the address and that cause set into one two-line frame.
 */
#include "web/FetchFailure.h"

namespace korvani {
namespace {

// The cause on a line of its own: a long address never wraps into it.
const QString kFailedFetch = QStringLiteral("无法打开 %1：\n%2");

QString CauseOf(FetchFailureKind kind)
{
    switch (kind) {
    case FetchFailureKind::CannotStart:
        return QStringLiteral("无法建立网络请求");
    case FetchFailureKind::BadAddress:
        return QStringLiteral("地址格式不正确");
    case FetchFailureKind::RefusedScheme:
        return QStringLiteral("只能打开 http 和 https 地址");
    case FetchFailureKind::CannotResolveHost:
        return QStringLiteral("找不到服务器，无法解析主机名");
    case FetchFailureKind::CannotResolveProxy:
        return QStringLiteral("找不到代理服务器，无法解析代理的主机名");
    case FetchFailureKind::CannotConnect:
        return QStringLiteral("无法连接到服务器");
    case FetchFailureKind::SecureConnection:
        return QStringLiteral("无法建立安全连接");
    case FetchFailureKind::TimedOut:
        return QStringLiteral("服务器响应超时");
    case FetchFailureKind::PastDeadline:
        return QStringLiteral("加载超过时间上限 %1");
    case FetchFailureKind::TooManyRedirects:
        return QStringLiteral("重定向超过 %1 次");
    case FetchFailureKind::TooLarge:
        return QStringLiteral("内容超过大小上限 %1");
    case FetchFailureKind::NothingReceived:
        return QStringLiteral("服务器没有返回任何内容");
    case FetchFailureKind::CutOff:
        return QStringLiteral("连接中途断开，内容不完整");
    case FetchFailureKind::Other:
        break;
    }
    // Reached by Other and by a value outside the enumerators; with no default in the switch,
    // compilers can warn about a kind left out.
    return QStringLiteral("网络错误，错误代码 %1");
}

} // namespace

QString fetchFailureMessage(FetchFailureKind kind, const QString& address, const QString& detail)
{
    QString cause = CauseOf(kind);
    // Only four causes hold %1; QString::arg on a text without a marker would log a warning.
    if (cause.contains(QStringLiteral("%1")))
        cause = cause.arg(detail);
    // Both go in with one call: with chained calls, a %2F inside the address would be taken for
    // the marker %2 and receive the cause.
    return kFailedFetch.arg(address, cause);
}

QString fetchFailureCause(FetchFailureKind kind)
{
    return CauseOf(kind);
}

} // namespace korvani
