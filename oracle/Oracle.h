#pragma once
// The Oracle access library in one include: client binding, errors,
// sessions and their pools, queries and their select lists, LOB values, object types and
// server package wrappers. The alias list has its own header (OracleTNSNames.h); the
// logon dialog and the visual helpers are the library's window layer (ui/, OracleLogon.h,
// OracleVisual.h), which programs without windows leave out.

#include "OracleCI.h"
#include "OracleCustomPackage.h"
#include "OracleErrors.h"
#include "OracleLOB.h"
#include "OracleObjects.h"
#include "OracleQuery.h"
#include "OracleSession.h"
#include "OracleSessionPool.h"
#include "OracleText.h"
#include "OracleTimestamp.h"
#include "OracleTypes.h"
