/*
 * Wraps changes to macros, profiles, settings and buttons as undo commands. Each function copies
 * what the way back needs before anything changes, then pushes a command with a forward and a
 * backward step. The undo stack runs a step synchronously and has no place for its result, so the
 * command keeps the step's task until the caller takes it and awaits it. Requests that are refused
 * up front, or have no earlier state to return to, leave no entry in the history. The steps hold
 * the context through a QPointer and check it, since it may be gone when they run.
 */
#include "context/DeviceCommands.h"

#include "context/DeviceContext.h"

#include <QUndoStack>

#include <memory>
#include <utility>

namespace kv20 {

namespace {

// Gives an already known status the task type that the steps must return, so a step can answer at
// once or hand on a device operation.
QCoro::Task<Status> done(Status status) {
    co_return status;
}

Status wentAway() {
    return Failure{QStringLiteral("the page went away")};
}

// Pushes the command, which does it at once, and waits for that.
QCoro::Task<Status> pushed(DeviceContext &context, DeviceCommand *command) {
    // push() calls redo() before it returns, so the outcome is there to take. The stack owns the
    // command from here on.
    context.undoStack()->push(command);
    return command->takeOutcome();
}

} // namespace

DeviceCommand::DeviceCommand(const QString &text, Step forward, Step backward)
    : QUndoCommand(text), m_forward(std::move(forward)), m_backward(std::move(backward)) {}

// The call starts the step, and its task is kept for takeOutcome(). An outcome that nobody took is
// replaced.
void DeviceCommand::redo() {
    m_outcome.emplace(m_forward());
}

void DeviceCommand::undo() {
    m_outcome.emplace(m_backward());
}

// Hands the task over once; a second call, or one before any step ran, reports success.
QCoro::Task<Status> DeviceCommand::takeOutcome() {
    if (!m_outcome)
        return done(success());
    QCoro::Task<Status> outcome = std::move(*m_outcome);
    // Moving the task out leaves the optional engaged, so it has to be emptied for the check above
    // to work next time.
    m_outcome.reset();
    return outcome;
}

QCoro::Task<Status> DeviceContext::undo() {
    if (!m_undoStack->canUndo())
        return done(success());
    // With three commands done the index is 3; undoing makes it 2, and command(2) is the third
    // command, the one just undone. The cast relies on the stack holding nothing but DeviceCommand
    // objects.
    m_undoStack->undo();
    // The command undone is the one the history now stands before.
    return static_cast<DeviceCommand *>(const_cast<QUndoCommand *>(m_undoStack->command(m_undoStack->index())))
        ->takeOutcome();
}

QCoro::Task<Status> DeviceContext::redo() {
    if (!m_undoStack->canRedo())
        return done(success());
    // Here the index moves past the command: from 2 to 3, so the one just redone is command(2), at
    // index() - 1.
    m_undoStack->redo();
    return static_cast<DeviceCommand *>(const_cast<QUndoCommand *>(m_undoStack->command(m_undoStack->index() - 1)))
        ->takeOutcome();
}

namespace DeviceCommands {

QCoro::Task<Status> deleteMacro(DeviceContext &context, int position) {
    const MacroList &list = context.macro()->macroList();
    // A position outside the list has no macro to keep for an undo, so the context answers the
    // request itself and the history stays as it is.
    if (position < 0 || position >= list.size())
        return context.deleteMacro(position);
    const Macro macro = list[position];
    // Read before the delete runs, so that the undo can hand the macro back together with its
    // bindings.
    const DeviceContext::MacroBindings bindings = context.macroBindings(position);
    QPointer<DeviceContext> c(&context);
    return pushed(context, new DeviceCommand(
                               QStringLiteral("delete macro"),
                               [c, position] { return c ? c->deleteMacro(position) : done(wentAway()); },
                               [c, position, macro, bindings] {
                                   return c ? c->insertMacro(position, macro, bindings) : done(wentAway());
                               }));
}

QCoro::Task<Status> deleteProfile(DeviceContext &context, int position) {
    const ProfileList &list = context.profile()->profiles();
    // Position 0 is the built-in profile. It, the active profile and positions outside the list
    // are refused before a command exists.
    if (position <= 0 || position >= list.size() || list[position].active)
        return done(Failure::refused(context.t(QStringLiteral("noAllowDel"))));
    const Profile profile = list[position];
    QPointer<DeviceContext> c(&context);
    // The list in memory holds a change that could not be saved, and the store says so on its
    // own; a change that was not made is refused.
    const auto made = [c](bool made) -> Status {
        // The active profile moves when one before it went or came back.
        c->setProfileIndex(c->profile()->activePosition());
        if (made)
            return success();
        return Failure::refused(c->t(QStringLiteral("saveFail")));
    };
    return pushed(context, new DeviceCommand(
                               QStringLiteral("delete profile"),
                               [c, position, profile, made] {
                                   if (!c)
                                       return done(wentAway());
                                   // The profile as stored right now at its place; another process
                                   // may have moved it.
                                   const ProfileList &now = c->profile()->profiles();
                                   int at = -1;
                                   // The first match is taken, and a later one replaces it if it
                                   // stands at the old position. With matches at 2 and 4, position
                                   // 4 ends at 4, while position 3 stays with 2.
                                   for (int i = 1; i < now.size(); ++i)
                                       if (now[i].name == profile.name && !now[i].active && (at < 0 || i == position))
                                           at = i;
                                   if (at < 0)
                                       return done(Failure::refused(c->t(QStringLiteral("saveFail"))));
                                   // The sizes tell whether the profile went: 4 then 3 is a
                                   // success, 4 then 4 is refused.
                                   const qsizetype before = c->profile()->profiles().size();
                                   c->profile()->delProfile(at);
                                   return done(made(c->profile()->profiles().size() < before));
                               },
                               [c, position, profile, made] {
                                   if (!c)
                                       return done(wentAway());
                                   // The same test the other way round: the list must have grown
                                   // for the undo to count.
                                   const qsizetype before = c->profile()->profiles().size();
                                   c->profile()->insertProfile(position, profile);
                                   return done(made(c->profile()->profiles().size() > before));
                               }));
}

namespace {

// The position of the profile named `name`: `position` while it is there, otherwise the first
// other than the built-in one, since another process may have moved it; -1 when it is gone.
int located(const ProfileList &list, const QString &name, int position) {
    // Position 0 is left out here and in the loop, so a result is either -1 or at least 1.
    if (position > 0 && position < list.size() && list[position].name == name)
        return position;
    for (int i = 1; i < list.size(); ++i)
        if (list[i].name == name)
            return i;
    return -1;
}

} // namespace

QCoro::Task<Status> createProfile(DeviceContext &context, QString name) {
    // Checked before the push, so a refused name adds nothing to the history.
    if (const auto refusal = context.createRefusal(name))
        return done(*refusal);
    QPointer<DeviceContext> c(&context);
    // The profile as the first do made it, so that a redo puts back that one and not a copy of
    // whichever profile is selected by then.
    auto created = std::make_shared<std::optional<Profile>>();
    return pushed(context, new DeviceCommand(
                               QStringLiteral("create profile"),
                               [c, name, created] {
                                   if (!c)
                                       return done(wentAway());
                                   if (!*created) {
                                       const Status made = c->createProfile(name);
                                       const ProfileList &list = c->profile()->profiles();
                                       // Looks at the end of the list first. If no profile of that
                                       // name is found, `created` stays empty and a redo tries the
                                       // creation again.
                                       if (const int at = located(list, name, int(list.size()) - 1); at > 0)
                                           *created = list[at];
                                       return done(made);
                                   }
                                   // The name was acceptable at the first do, but the profiles may
                                   // have changed since, so a redo asks again.
                                   if (const auto refusal = c->createRefusal(name))
                                       return done(*refusal);
                                   if (!c->profile()->insertProfile(int(c->profile()->profiles().size()), **created))
                                       return done(Failure{c->t(QStringLiteral("saveFail"))});
                                   return done(success());
                               },
                               [c, name] {
                                   if (!c)
                                       return done(wentAway());
                                   const ProfileList &list = c->profile()->profiles();
                                   const int at = located(list, name, int(list.size()) - 1);
                                   if (at < 0)
                                       return done(Failure::refused(c->t(QStringLiteral("saveFail"))));
                                   // The new profile may have been selected since it was made, and
                                   // an active profile is not deleted.
                                   if (list[at].active)
                                       return done(Failure::refused(c->t(QStringLiteral("noAllowDel"))));
                                   // Taken as a number before the delete, because the list is
                                   // about to change.
                                   const qsizetype before = list.size();
                                   const bool saved = c->profile()->delProfile(at);
                                   c->setProfileIndex(c->profile()->activePosition());
                                   // Two different failures: a list that did not shrink means
                                   // nothing was deleted and is refused, while one that shrank
                                   // without being saved is reported as a failure of the store.
                                   if (c->profile()->profiles().size() >= before)
                                       return done(Failure::refused(c->t(QStringLiteral("saveFail"))));
                                   return done(saved ? success() : Status(Failure{c->t(QStringLiteral("saveFail"))}));
                               }));
}

QCoro::Task<Status> renameProfile(DeviceContext &context, int position, QString name) {
    if (const auto refusal = context.renameRefusal(position, name))
        return done(*refusal);
    // Read after the refusal check, which has to let the position through first. The undo needs
    // this name.
    const QString old = context.profile()->profiles()[position].name;
    QPointer<DeviceContext> c(&context);
    // Each way looks the profile up under the name it has before that step.
    const auto rename = [c, position](const QString &from, const QString &to) {
        if (!c)
            return done(wentAway());
        const int at = located(c->profile()->profiles(), from, position);
        if (at < 0)
            return done(Failure::refused(c->t(QStringLiteral("saveFail"))));
        return done(c->renameProfile(at, to));
    };
    // One closure serves both ways with the names swapped. After renaming A to B, the undo looks
    // for B and names it A again.
    return pushed(context, new DeviceCommand(
                               QStringLiteral("rename profile"), [rename, old, name] { return rename(old, name); },
                               [rename, old, name] { return rename(name, old); }));
}

namespace {

// Writes a whole settings record; the pages take their levels from it again, as after a factory
// restore.
QCoro::Task<Status> writeRecord(QPointer<DeviceContext> c, const MouseConfig &record) {
    if (!c)
        return done(wentAway());
    QCoro::Task<Status> write = c->updateMouseConfigData(record);
    // Set as soon as the write call returns, without waiting for the task to finish.
    c->setDpiSyncData(true);
    return write;
}

} // namespace

QCoro::Task<Status> changeSettings(DeviceContext &context, MouseConfig record, QString text) {
    const std::optional<MouseConfig> before = context.mouseConfigInfo();
    // Without a known record there is nothing to go back to, so the write goes ahead without a
    // history entry.
    if (!before)
        return context.updateMouseConfigData(record);
    QPointer<DeviceContext> c(&context);
    // Done the first time as the page asked; the page already shows the record.
    auto first = std::make_shared<bool>(true);
    return pushed(context, new DeviceCommand(
                               text,
                               [c, record, first] {
                                   // exchange() returns true on the first run and leaves false
                                   // behind, so the first do takes the plain update below and each
                                   // redo goes through writeRecord(). The flag is shared because
                                   // the lambda's own captures are const and copies of the step
                                   // must agree on it.
                                   if (!std::exchange(*first, false))
                                       return writeRecord(c, record);
                                   return c ? c->updateMouseConfigData(record) : done(wentAway());
                               },
                               [c, held = *before] { return writeRecord(c, held); }));
}

QCoro::Task<Status> resetKeys(DeviceContext &context, std::optional<int> position) {
    QPointer<DeviceContext> c(&context);
    // The whole list is kept even when one button is reset, so the undo writes every button back
    // as it was at this moment.
    const QList<MouseKey> before = context.mouseKeys();
    return pushed(context, new DeviceCommand(
                               position ? QStringLiteral("restore button") : QStringLiteral("reset buttons"),
                               [c, position] {
                                   if (!c)
                                       return done(wentAway());
                                   // The mouse is looked up when the step runs, so a redo
                                   // addresses the one connected by then.
                                   return position ? c->resetSingleKey(c->connectedMouse(), *position)
                                                   : c->resetAllMouseKeys(c->connectedMouse());
                               },
                               [c, before] { return c ? c->writeKeys(before) : done(wentAway()); }));
}

namespace {

// The settings record and then the key list as they were before a factory restore.
QCoro::Task<Status> putBack(QPointer<DeviceContext> c, MouseConfig config, QList<MouseKey> keys) {
    const Status settings = co_await writeRecord(c, config);
    // The context may have been destroyed during the wait, so the pointer is tested again before
    // it is used.
    if (!c)
        co_return wentAway();
    // A failed settings write ends the undo here, and the keys are not written.
    if (!settings.ok())
        co_return settings;
    co_return co_await c->writeKeys(keys);
}

} // namespace

QCoro::Task<Status> restoreFactory(DeviceContext &context) {
    QPointer<DeviceContext> c(&context);
    const std::optional<MouseConfig> config = context.mouseConfigInfo();
    // With no settings record to put back, the restore runs directly and cannot be undone from the
    // history.
    if (!config)
        return context.restoreFactorySettings(context.connectedMouse());
    return pushed(context, new DeviceCommand(
                               QStringLiteral("factory restore"),
                               [c] { return c ? c->restoreFactorySettings(c->connectedMouse()) : done(wentAway()); },
                               [c, config = *config, keys = context.mouseKeys()] { return putBack(c, config, keys); }));
}

} // namespace DeviceCommands

} // namespace kv20
