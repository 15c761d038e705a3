/*
 * Plain macros give a dialog and its control distinct numeric identifiers.
 */
#pragma once

#define IDD_LOAD_ADDRESS 200
#define IDC_LOAD_ADDRESS 201
