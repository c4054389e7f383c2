#pragma once

#include "common/Result.h"
#include "protocol/MouseConfig.h"

#include <QCoroTask>
#include <QPointer>
#include <QUndoCommand>

#include <functional>
#include <optional>

namespace kv20 {

class DeviceContext;

// One change of the device as a command on its context's history (DeviceContext::undoStack):
// doing and undoing it are operations of the device context, through the same write-through road
// as every change, so each is read back and a refusal shows what the mouse holds. The history
// runs them when asked; their outcome is taken by whoever asked (DeviceContext::undo / redo, or
// the operation that pushed the command).
class DeviceCommand : public QUndoCommand {
public:
    using Step = std::function<QCoro::Task<Status>()>;
    DeviceCommand(const QString &text, Step forward, Step backward);

    void redo() override;
    void undo() override;
    // The outcome of the last do or undo, once; a success when none is waiting.
    QCoro::Task<Status> takeOutcome();

private:
    Step m_forward;
    Step m_backward;
    std::optional<QCoro::Task<Status>> m_outcome;
};

// The destructive changes of the device page, each pushed onto the context's history so that it
// can be undone (and then done again). Each completes when the change is held (or refused).
namespace DeviceCommands {
// Deletes the macro at `position` (DeviceContext::deleteMacro); undone by insertMacro with the
// macro and the bindings it had.
QCoro::Task<Status> deleteMacro(DeviceContext &context, int position);
// Deletes the stored profile at `position`, which may not be the active one; undone by putting
// it back where it stood.
QCoro::Task<Status> deleteProfile(DeviceContext &context, int position);
// Adds a copy of the selected profile under `name` (DeviceContext::createProfile); undone by
// deleting it again, which is refused once it has become the active one; done again by putting
// the same profile back at the end of the list.
QCoro::Task<Status> createProfile(DeviceContext &context, QString name);
// Gives the profile at `position` the name `name` (DeviceContext::renameProfile); undone by giving
// it back the name it had.
QCoro::Task<Status> renameProfile(DeviceContext &context, int position, QString name);
// Writes `record` as updateMouseConfigData does; undone by writing the record held before.
QCoro::Task<Status> changeSettings(DeviceContext &context, MouseConfig record, QString text);
// Gives button `position` (or, without one, every button) its factory function; undone by
// writing the key list as it was.
QCoro::Task<Status> resetKeys(DeviceContext &context, std::optional<int> position);
// The factory restore (DeviceContext::restoreFactorySettings); undone by writing the settings
// record and then the key list as they were.
QCoro::Task<Status> restoreFactory(DeviceContext &context);
} // namespace DeviceCommands

} // namespace kv20
