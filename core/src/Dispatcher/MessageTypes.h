/*
 * Numbers that address the message system: who receives a message, which operation it asks for,
 * and the values that go with some of them. A sender passes a receiver id, a message id and a JSON
 * text, as IExport does with eInterfaceFileSystem and eMsgFileSystemRemoveDir; the receiver binds
 * the same message id to a method in its constructor, so the two ids have to belong together. The
 * last three enums lie in the range of one receiver each, from its id + 200 on, which keeps them
 * apart from its message ids.
 */
#pragma once

// Receiver ids and the message ids of the receivers built so far. A
// receiver's message ids are its id + 100 + n.

enum eTypeController {
  // Receiver ids lie 1000 apart, so each has the block up to the next one: 13000 has its messages
  // from 13100 and its path ids from 13200. A new receiver needs a block of its own, because its
  // message ids are built on its id.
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

// Every value is written out, so a message can be added or dropped without moving the ids after
// it, and a gap such as the one from 12103 to 12107 does no harm. The number tells the receiver:
// 24101 is 24000 + 100 + 1, so it goes to eInterfaceExport. The blocks need not stand in numeric
// order; 17100 comes before 16100.
enum eTypeMessage {
  // Project controller (10000)
  eMsgProjectGetData = 10100,
  eMsgProjectSetData = 10101,
  eMsgProjectSaveData = 10102,
  eMsgProjectIsThereChanges = 10103,
  eMsgProjectIsAlreadySaved = 10104,
  eMsgProjectRevertData = 10105,
  eMsgProjectNewData = 10106,
  eMsgProjectNewFromLayoutData = 10107,
  eMsgProjectOpenData = 10108,
  // Takes the folder to write into as "path". IExport does not go by the reply: it looks for the
  // layout's page in that folder afterwards.
  eMsgProjectExportData = 10109,

  // Application controller (11000): the pending project action
  eMsgAppSaveProject = 11100,
  eMsgAppSaveAsProject = 11101,
  eMsgAppNewProject = 11102,
  eMsgAppOpenProject = 11103,
  eMsgAppOpenRecentProject = 11104,
  eMsgAppRevertProject = 11105,
  eMsgAppPublishToKorvo = 11106,
  eMsgAppExport = 11107,
  eMsgAppDoFinishProjectAction = 11108,
  eMsgAppDoContinueProjectAction = 11109,
  eMsgAppUpdateProject = 11110,
  eMsgAppApplyProject = 11111,
  eMsgAppOpenLayoutProject = 11112,
  eMsgAppSaveProjectAndExit = 11113,
  eMsgAppSaveProjectAndDock = 11114,
  eMsgAppOpenFinderProject = 11115,
  eMsgAppDeleteFile = 11116,
  eMsgAppUploadFile = 11117,
  eMsgAppApplyTemplate = 11118,
  eMsgAppRemoveUploadFolder = 11119,
  eMsgAppGetCurrentAction = 11120,
  eMsgAppGetCurrentTemplate = 11121,
  eMsgAppRestoreDefaultTemplate = 11122,
  eMsgAppDeleteFileSaveCSS = 11123,

  // Network controller (12000): Korvo login and publishing
  eMsgNetworkKorvoStartGetAccountInfo = 12100,
  eMsgNetworkApplyKorvoAccountInfo = 12101,
  eMsgNetworkErrorKorvoAccountInfo = 12102,
  eMsgNetworkUploadToKorvo = 12103,
  eMsgNetworkCancelTransfer = 12107,

  // File system (13000)
  eMsgFileSystemOpenFile = 13100,
  eMsgFileSystemOpenURL = 13101,
  // Takes a value of eTypePath as "path_id"; the reply carries the path as "path".
  eMsgFileSystemPathTo = 13102,
  // Answers for folders as well as files: the export asks it about its page and about the whole
  // export folder.
  eMsgFileSystemFileExists = 13103,
  eMsgFileSystemCopyFile = 13104,
  eMsgFileSystemCopyDir = 13105,
  eMsgFileSystemRemoveDir = 13106,
  // Works on the text of the path and answers with the parent; nothing on the disk is deleted.
  // Deleting is done by 13115 and 13106.
  eMsgFileSystemDeleteLastPathComponent = 13107,
  eMsgFileSystemGetLastPathComponent = 13108,
  eMsgFileSystemCreateDirectory = 13109,
  eMsgFileSystemGetFileContents = 13110,
  eMsgFileSystemSetFileContents = 13111,
  eMsgFileSystemUnZipToFolder = 13112,
  eMsgFileSystemZipFolder = 13113,
  eMsgFileSystemGetDirListing = 13114,
  // Removes a file, a link or an empty folder, and answers with the parent path, not with a
  // success flag.
  eMsgFileSystemDeleteFileWithPath = 13115,
  // Answers with finished HTML for the theme list, where 13114 answers with an array of paths.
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
  // Answers with one string of bare file names from the whole tree; 13114 gives full paths from a
  // single folder.
  eMsgFileSystemGetListFileName = 13128,
  eMsgFileSystemSetBackgroundImage = 13129,

  // Editor web view (14000)
  eMsgWebBrowserSendMessage = 14100,
  eMsgWebBrowserSetDraggables = 14101,
  eMsgWebBrowserRefresh = 14102,
  eMsgWebBrowserLoadContent = 14103,
  eMsgWebBrowserOpenWebSaved = 14104,
  eMsgWebBrowserEnableElements = 14105,
  eMsgWebBrowserSetPlaceHolder = 14106,
  eMsgWebBrowserFakeClick = 14107,

  // Browser preview (15000)
  eMsgPreviewInitBrowsersInfo = 15100,
  eMsgPreviewRunInBrowser = 15101,

  // Alerts (17000)
  eMsgAlertsDisplayEditorAlertDialog = 17100,
  eMsgAlertsDisplayWebAlert = 17101,

  // Korvo login panel (16000)
  eMsgKorvoLogInRefreshAccount = 16100,

  // Project settings window (18000)
  eMsgSettingsGetSettings = 18100,
  eMsgSettingsGetSettingsUI = 18101,
  eMsgSettingsSetSettings = 18102,
  eMsgSettingsSetSettingsUI = 18103,
  eMsgSettingsShowWindow = 18104,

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
  eMsgPrefsSetLastExportLocation = 20118,
  eMsgPrefsGetLastExportLocation = 20119,

  // Preferences window (21000)
  eMsgPrefsWindowSetPreferences = 21100,
  eMsgPrefsWindowSetPreferencesUI = 21101,
  eMsgPrefsWindowGetPreferences = 21102,
  eMsgPrefsWindowGetPreferencesUI = 21103,
  eMsgPrefsWindowChangeLogLevel = 21104,
  eMsgPrefsWindowOpenLogFile = 21105,

  // Main window (22000)
  eMsgMainWindowRefreshRecentsMenu = 22100,
  eMsgMainWindowUpdateWindowTitle = 22101,
  eMsgMainWindowExitApp = 22102,
  eMsgMainWindowSendToDockApp = 22103,
  eMsgMainWindowOpenFromDrag = 22104,
  eMsgMainWindowEnableMenuItems = 22105,
  eMsgMainWindowDisableMenuItems = 22106,
  eMsgMainWindowDisableWindowsActions = 22107,
  eMsgMainWindowEnableWindowsAction = 22108,
  eMsgMainWindowDoExportAction = 22109,
  eMsgMainWindowDisableAction = 22110,

  // Publish window (23000)
  eMsgPublishStartUpload = 23100,
  eMsgPublishCancelUpload = 23101,
  eMsgPublishRefreshUploadUI = 23102,
  eMsgPublishSuccessUploadUI = 23103,
  eMsgPublishErrorUploadUI = 23104,
  eMsgPublishSettingsDialog = 23105,
  eMsgPublishCheckSettingsDialog = 23106,
  eMsgPublishFinishedProgressUI = 23107,

  // Export (24000)
  eMsgExportFiles = 24100,
  // Takes the chosen folder, not the export folder: the receiver adds the layout name and
  // "_exported" itself.
  eMsgExportCheckExists = 24101,
  eMsgExportSelectDirDialog = 24102,
  eMsgExportShowHelpDialog = 24103,
  // Shows the result of an export that is already written; the folder chooser is 24102.
  eMsgExportShowExportDialog = 24104,

  // Layout chooser (25000)
  eMsgLayoutChooserInit = 25100,
  eMsgLayoutChooserOpen = 25101,
  eMsgLayoutChooserDoOpen = 25102,
  eMsgLayoutChooserGetModels = 25103,
  eMsgLayoutChooserAdd = 25104,

  // Save dialogs (26000)
  eMsgSaveActionsSaveDialog = 26100,
  eMsgSaveActionsSaveAsDialog = 26101,
  eMsgSaveActionsSaveProject = 26102,
  eMsgSaveActionsShowAskForSave = 26103,
  eMsgSaveActionsShowSave = 26104,
  eMsgSaveActionsShowSaveBeforeExportPublish = 26105,
  eMsgSaveActionsPublishExportSaveDialog = 26106,
  eMsgSaveActionsShowAutoSaveWhenPublish = 26107,
  eMsgSaveActionsRevertShowDialog = 26108,
  eMsgSaveActionsRevertApply = 26109,

  // New project (27000)
  eMsgNewProject = 27100,
  eMsgNewProjectApply = 27101,

  // Open-project flow (28000)
  eMsgOpenProjectCheckState = 28100,
  eMsgOpenRecentProjectCheckState = 28101,
  eMsgOpenFinderProjectCheckState = 28102,
  eMsgOpenProjectApply = 28103,
  eMsgOpenRecentProjectApply = 28104,
  eMsgOpenFinderProjectApply = 28105,
  eMsgOpenProjectShowDialog = 28106,
  eMsgOpenFileFolder = 28107,

  // Wireframe chooser (29000)
  eMsgWireframeChooserInit = 29100,
  eMsgWireframeChooserOpen = 29101,
  eMsgWireframeChooserDoOpen = 29102,
  eMsgWireframeChooserGetModels = 29103,
  eMsgWireframeChooserAdd = 29104,
  eMsgWireframeChooserUpdateSelected = 29105,

  // Quick start guide (30000)
  eMsgQSGOpen = 30100,

  // Help (31000)
  eMsgHelpDisplayHelpDialog = 31100,
};

// The one project action that is pending (11120 reports it).
enum eTypeAction {
  // The values start above the application controller's last message id, 11123, so an action
  // cannot be mistaken for one of its messages.
  eActionIdle = 11200,
  eActionOpen = 11201,
  eActionOpenLayout = 11202,
  eActionNew = 11203,
  eActionSave = 11204,
  eActionSaveAs = 11205,
  eActionRevert = 11206,
  eActionOpenRecent = 11207,
  eActionPublishSave = 11208,
  eActionPublishSettings = 11209,
  eActionExportSave = 11210,
  eActionExportFolder = 11211,
  eActionSaveAndExit = 11212,
  eActionSaveAndDock = 11213,
  eActionOpenFinder = 11214,
};

// The values rise from off at 19200 to debug at 19205, so keep this order if levels are compared
// by size. The logger's messages run the other way, from debug at 19102 to fatal error at 19106,
// so no fixed offset leads from a message to its level.
enum eTypeLogLevel {
  eLogLevelOff = 19200,
  eLogLevelFatal = 19201,
  eLogLevelError = 19202,
  eLogLevelWarn = 19203,
  eLogLevelInfo = 19204,
  eLogLevelDebug = 19205,
};

// Names a place for eMsgFileSystemPathTo, so that callers ask by purpose and leave the actual path
// to the file system receiver.
enum eTypePath {
  ePathBundleResources = 13200,
  // IExport removes the "preview" folder in here before an export and refuses to export into this
  // folder. IFileSystem accepts it only as an absolute path other than the root.
  ePathWorkingFolder = 13201,
  ePathCompressFolder = 13202,
  ePathDecompressFolder = 13203,
  ePathAppSupportFolder = 13204,
  ePathLogFile = 13205,
  ePathBundleSettingsDb = 13206,
  ePathSharedSettingsDb = 13207,
  ePathQuickStartGuide = 13208,
};
