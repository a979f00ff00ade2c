#pragma once

// Receiver ids and the message ids of the receivers built so far. A
// receiver's message ids are its id + 100 + n.

enum eTypeController {
  eControllerProject = 10000,
  eControllerApp = 11000,
  eControllerNetwork = 12000,
  eInterfaceFileSystem = 13000,
  eInterfaceWebBrowser = 14000,
  eInterfacePreview = 15000,
  eInterfaceKorvoLogIn = 16000,
  eInterfaceAlerts = 17000,
  eInterfaceSettings = 18000,
  eControllerLogger = 19000,
  eControllerPreferences = 20000,
  eInterfacePreferences = 21000,
  eInterfaceMainWindow = 22000,
  eInterfacePublish = 23000,
  eInterfaceExport = 24000,
  eInterfaceLayoutChooser = 25000,
  eInterfaceSaveActions = 26000,
  eControllerNewProject = 27000,
  eInterfaceOpenProject = 28000,
  eInterfaceWireframeChooser = 29000,
  eControllerQSG = 30000,
  eInterfaceHelp = 31000,
};

enum eTypeMessage {
  // Project controller (10000)
  eMsgProjectGetData = 10100,

  // File system (13000)
  eMsgFileSystemOpenFile = 13100,
  eMsgFileSystemOpenURL = 13101,
  eMsgFileSystemPathTo = 13102,
  eMsgFileSystemFileExists = 13103,
  eMsgFileSystemCopyFile = 13104,
  eMsgFileSystemCopyDir = 13105,
  eMsgFileSystemRemoveDir = 13106,
  eMsgFileSystemDeleteLastPathComponent = 13107,
  eMsgFileSystemGetLastPathComponent = 13108,
  eMsgFileSystemCreateDirectory = 13109,
  eMsgFileSystemGetFileContents = 13110,
  eMsgFileSystemSetFileContents = 13111,
  eMsgFileSystemUnZipToFolder = 13112,
  eMsgFileSystemZipFolder = 13113,
  eMsgFileSystemGetDirListing = 13114,
  eMsgFileSystemDeleteFileWithPath = 13115,
  eMsgFileSystemGetDirListingTheme = 13116,
  eMsgFileSystemGetPathToFileCSS = 13117,
  eMsgFileSystemGetPathToFileHtml = 13118,
  eMsgFileSystemCopyTemplateToExport = 13119,
  eMsgFileSystemCreateBackUpSource = 13120,
  eMsgFileSystemRestoreBackUpSource = 13121,
  eMsgFileSystemCleanCache = 13122,
  eMsgFileSystemRemoveBreakPoint = 13123,
  eMsgFileSystemMoveBreakPoint = 13124,
  eMsgFileSystemCreateJsonBackup = 13125,
  eMsgFileSystemDeleteCss = 13126,
  eMsgFileSystemDeleteCssStyle = 13127,
  eMsgFileSystemGetListFileName = 13128,
  eMsgFileSystemSetBackgroundImage = 13129,

  // Alerts (17000)
  eMsgAlertsDisplayEditorAlertDialog = 17100,

  // Logger (19000)
  eMsgLoggerSetLogLevel = 19100,
  eMsgLoggerGetLogLevel = 19101,
  eMsgLoggerDebug = 19102,
  eMsgLoggerInfo = 19103,
  eMsgLoggerWarn = 19104,
  eMsgLoggerError = 19105,
  eMsgLoggerFatalError = 19106,

  // Preferences controller (20000)
  eMsgPrefsInitSettings = 20100,
  eMsgPrefsSetLogLevel = 20101,
  eMsgPrefsGetLogLevel = 20102,
  eMsgPrefsSaveRecentProject = 20103,
  eMsgPrefsGetRecentProjects = 20104,
  eMsgPrefsDeleteRecentProject = 20105,
  eMsgPrefsGetRecentProjectInfo = 20106,
  eMsgPrefsSetKorvoServerInfo = 20107,
  eMsgPrefsGetKorvoServerInfo = 20108,
  eMsgPrefsSetKorvoLastUserInfo = 20109,
  eMsgPrefsGetKorvoLastUserInfo = 20110,
  eMsgPrefsSetRememberKorvo = 20111,
  eMsgPrefsGetRememberKorvo = 20112,
  eMsgPrefsSetShowSaveAlert = 20113,
  eMsgPrefsGetShowSaveAlert = 20114,
  eMsgPrefsSetLastSaveLocation = 20116,
  eMsgPrefsGetLastSaveLocation = 20117,

  // Preferences window (21000)
  eMsgPrefsWindowSetPreferences = 21100,
  eMsgPrefsWindowSetPreferencesUI = 21101,
  eMsgPrefsWindowGetPreferences = 21102,
  eMsgPrefsWindowGetPreferencesUI = 21103,
  eMsgPrefsWindowChangeLogLevel = 21104,
  eMsgPrefsWindowOpenLogFile = 21105,
};

enum eTypeLogLevel {
  eLogLevelOff = 19200,
  eLogLevelFatal = 19201,
  eLogLevelError = 19202,
  eLogLevelWarn = 19203,
  eLogLevelInfo = 19204,
  eLogLevelDebug = 19205,
};

enum eTypePath {
  ePathBundleResources = 13200,
  ePathWorkingFolder = 13201,
  ePathCompressFolder = 13202,
  ePathDecompressFolder = 13203,
  ePathAppSupportFolder = 13204,
  ePathLogFile = 13205,
  ePathBundleSettingsDb = 13206,
  ePathSharedSettingsDb = 13207,
  ePathQuickStartGuide = 13208,
};
