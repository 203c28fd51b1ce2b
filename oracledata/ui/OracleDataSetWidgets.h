#pragma once
// What a Qt program installs for the data set library's interactive parts:
// the prompts of the automatic master/detail configuration
// (OracleMasterDetail.h) become message boxes (through the message-box
// presenter) and the collection column is picked in TOracleSelectForm; and
// query by example finds the data-aware controls it colours among the
// program's top-level windows (a Qt program's forms have no owner).

void UseDataSetWidgets();
