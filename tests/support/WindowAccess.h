#pragma once
// The tests' one way into the window beyond what any user sees: its
// controls, the objects behind them, and the handlers that are otherwise
// private. Only tests include this.

#include "app/EpisodeListModel.h"
#include "app/EpisodeLoad.h"
#include "app/StartupSequence.h"
#include "app/Unit1.h"
#include "ui_Unit1.h"

#include <QMenu>

namespace korvani::test {

class WindowAccess {
public:
    explicit WindowAccess(TForm1& form) : m_form(form) {}

    Ui::TForm1& ui() const { return *m_form.m_ui; }
    QMenu* PopupMenu1() const { return m_form.PopupMenu1; }
    EpisodeLoad& load() const { return *m_form.m_load; }
    EpisodeListModel& episodes() const { return *m_form.m_episodes; }
    StartupSequence& startup() const { return *m_form.m_startup; }

    void ListView1DblClick() const { m_form.ListView1DblClick(nullptr); }
    void NewWindow3(QObject* sender, bool& cancel, const QString& url) const { m_form.NewWindow3(sender, cancel, url); }

private:
    TForm1& m_form;
};

} // namespace korvani::test
