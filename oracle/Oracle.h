#pragma once
// The Oracle access library in one include: client binding, errors,
// sessions, queries and their select lists.

#include "OracleCI.h"
#include "OracleErrors.h"
#include "OracleQuery.h"
#include "OracleSession.h"
#include "OracleText.h"
#include "OracleTimestamp.h"
#include "OracleTypes.h"
