#pragma once
// The dialogs of a program that configures master/detail links: installs
// the prompts of the automatic configuration (OracleMasterDetail.h) so that
// its messages and its question are message boxes (through the message-box
// presenter) and the collection column is picked in TOracleSelectForm.

void UseDataSetDialogs();
