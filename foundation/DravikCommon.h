#pragma once
// The common unit shared by the report program, the installer and their
// subsystems, split by concern:
//   DravikCommonMessages.h  message texts and the message boxes
//   DravikCommonText.h      SQL-text, list and ANSI/UTF-8 helpers
//   DravikCommonSource.h    PL/SQL source headers
//   DravikCommonHtml.h      HTML escaping and the HTML character set
//   DravikCommonFiles.h     user files, backups, build flags, debug log
// Further parts of the unit add their header here.

#include "DravikCommonFiles.h"
#include "DravikCommonSession.h"
#include "DravikCommonHtml.h"
#include "DravikCommonMessages.h"
#include "DravikCommonSource.h"
#include "DravikCommonText.h"
#include "WideUtils.h"
