#include "WindowHarness.h"

namespace korvani::test {

TestHttpServer& SharedServer()
{
    static TestHttpServer* server = [] {
        auto* s = new TestHttpServer;
        s->becomeProxyForEverything();
        return s;
    }();
    return *server;
}

BoxRecorder::BoxRecorder()
    : m_guard([this](const BoxRequest& request) {
          boxes.append(request);
          return request.kind == BoxKind::Question ? answerOk : true;
      })
{
}

} // namespace korvani::test
