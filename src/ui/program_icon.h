// The program's own window icon: a small fruit machine, drawn here so that it needs no file.
#pragma once

#include <QIcon>

QIcon ProgramIcon();
