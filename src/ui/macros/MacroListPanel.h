#pragma once

#include "common/Result.h"
#include "protocol/Macro.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kv20 {

class DeviceContext;
class LanguageService;
class MacroEditor;
class MacroRow;

// The macro tab of the function panel: the product's macros, bound to the selected button by a
// click or to any button by a drag, created and edited in the macro editor, deleted with the bin.
// How much of the mouse's macro memory the list takes stands under "Create macro"; a save that
// would not fit is refused before anything is stored or sent.
class MacroListPanel : public QWidget {
    Q_OBJECT
public:
    MacroListPanel(DeviceContext *context, LanguageService *language, QWidget *parent = nullptr);
    ~MacroListPanel() override;

    QPushButton *createButton() const { return m_create; }
    QLabel *memoryGauge() const { return m_gauge; }
    const QList<MacroRow *> &rows() const { return m_rows; }
    // The open editor, if any.
    MacroEditor *editor() const;
    // True while a save or a delete is still being written to the mouse.
    bool isBusy() const { return m_busy > 0; }

signals:
    // A save or delete has finished writing (or failed); tests and the page wait for it.
    void flowFinished(bool ok);

private:
    void rebuild();
    void retranslate();
    void refreshGauge();
    void bind(int position);
    void openCreate();
    void openEdit(int position);
    // Stores and writes `macro` at `position` unless the list would not fit; false when refused.
    bool save(int position, const Macro &macro);
    QCoro::Task<> run(QCoro::Task<Status> flow);
    QCoro::Task<> bindAndWait(int position);
    void toast(bool ok, const QString &title, const QString &description = {}, int durationMs = 3000);

    DeviceContext *m_context;
    LanguageService *m_language;
    QLabel *m_tip;
    QPushButton *m_create;
    QLabel *m_gauge;
    QScrollArea *m_scroll;
    QWidget *m_listBox;
    QVBoxLayout *m_list;
    QList<MacroRow *> m_rows;
    QPointer<MacroEditor> m_editor;
    // Where the open create-mode editor's first save put its macro; its later saves replace it.
    std::optional<int> m_created;
    int m_busy = 0;
};

} // namespace kv20
