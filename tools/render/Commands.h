// The subcommands of deckmend-render. Each takes the arguments after its name
// and returns the process exit status.
#pragma once

#include <QStringList>

int RunEffectCommand(const QStringList& args);
int RunMarkupCommand(const QStringList& args);
int RunTextCommand(const QStringList& args);
int RunMessageBoxCommand(const QStringList& args);
