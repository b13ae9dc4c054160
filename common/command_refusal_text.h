#pragma once
// The warning-box texts of refused unit commands and the question before a unit is deleted, shown
// by the receiver window, the viewer and the web console (the receiver's service for viewers logs
// refusals in texts of its own). Pure; any thread.

#include <QString>

#include "common/unit_command_plan.h"

namespace portiva::command {

// The box text of a refusal on the window's or the viewer's path (the two word one text apart).
QString RefusalBoxText(const TCommandRefusal& refusal, TCommandPath path);

// "Unit [0012] - Really Delete?"
QString DeleteQuestionText(int unit);

}  // namespace portiva::command
