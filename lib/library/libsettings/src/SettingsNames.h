/*
 * Supplies table and column names for SQL text as compile-time strings, so a misspelt constant
 * stops the build instead of reaching a query. Every constant except ModelSuffix holds its own
 * identifier as text; ModelSuffix is only an ending, and joined to TServers it gives
 * TServersModel. Tables and columns are both plain char arrays, so the compiler cannot tell one
 * kind from the other. Namespace-scope constexpr gives internal linkage, so several source files
 * can include the header without clashing definitions. Editing a value changes the name looked up,
 * not the name inside existing files.
 */
#pragma once

// Table and column names of the shared settings file, spelled as the file has
// them (other applications share it, so the spelling is part of the format).
namespace sdb {

// System tables.
constexpr char TGlobalSettings[] = "TGlobalSettings";
constexpr char TEncryptedTables[] = "TEncryptedTables";
constexpr char TEncryptedFields[] = "TEncryptedFields";
constexpr char TApplications[] = "TApplications";

constexpr char IDGlobal[] = "IDGlobal";
constexpr char GlobalEncrypt[] = "GlobalEncrypt";
constexpr char GlobalName[] = "GlobalName";
constexpr char GlobalValue[] = "GlobalValue";
constexpr char GlobalFormat[] = "GlobalFormat";
constexpr char IDEncTable[] = "IDEncTable";
constexpr char TableName[] = "TableName";
constexpr char IDTable[] = "IDTable";
constexpr char FieldName[] = "FieldName";

// Global settings.
constexpr char UsesPassword[] = "UsesPassword";
constexpr char EncryptionKey[] = "EncryptionKey";
constexpr char MagicNumber[] = "MagicNumber";
// Spelt with a capital B, unlike kDatabaseVersion in SettingsHelper. SQLite ignores ASCII case in
// identifiers but compares text values case-sensitively by default, so as a value
// 'DatabaseVersion' would not equal this one.
constexpr char DataBaseVersion[] = "DataBaseVersion";

// Applications.
constexpr char IDApp[] = "IDApp";
constexpr char AppName[] = "AppName";
constexpr char AppVersion[] = "AppVersion";
constexpr char UsesCommonEditor[] = "UsesCommonEditor";
constexpr char UsesCommonServers[] = "UsesCommonServers";
constexpr char UsesCommonProxies[] = "UsesCommonProxies";
constexpr char UsesCommonTemplates[] = "UsesCommonTemplates";

// Servers.
constexpr char TServers[] = "TServers";
// Passed to settsql::Equals with 7, this gives "IDServer"=7. SQLite can read a double-quoted name
// that matches no column as a string literal, so a wrong column there may match no rows instead of
// raising an error.
constexpr char IDServer[] = "IDServer";
constexpr char ServerName[] = "ServerName";
constexpr char Url[] = "Url";
constexpr char ServerUser[] = "ServerUser";
constexpr char ServerPass[] = "ServerPass";
constexpr char Protocol[] = "Protocol";
constexpr char localDir[] = "localDir";
constexpr char remoteDir[] = "remoteDir";
// Lower-case names such as this one are easily hidden by a local variable or parameter of the same
// name; writing sdb::port keeps the column name reachable.
constexpr char port[] = "port";
constexpr char connections[] = "connections";
constexpr char comment[] = "comment";
// The Proxies group has no ID constant of its own. A name can be defined only once in this
// namespace, so repeating it in a second group would not compile.
constexpr char IDProxy[] = "IDProxy";
constexpr char PassiveMode[] = "PassiveMode";
constexpr char ModDateSet[] = "ModDateSet";
constexpr char ModDateGet[] = "ModDateGet";
constexpr char CurlSwitches[] = "CurlSwitches";

// Program settings.
constexpr char TExtraSettings[] = "TExtraSettings";
constexpr char IDExtraSettings[] = "IDExtraSettings";
constexpr char ESName[] = "ESName";
constexpr char ESValue[] = "ESValue";
constexpr char ESFormat[] = "ESFormat";

// Recent projects.
constexpr char TRecentProjects[] = "TRecentProjects";
constexpr char IDProject[] = "IDProject";
constexpr char ProjectName[] = "ProjectName";
constexpr char ProjectPath[] = "ProjectPath";

// Upgrade model tables.
constexpr char ModelSuffix[] = "Model";
constexpr char Overwrite[] = "Overwrite";
constexpr char Remove[] = "Remove";

// Proxies.
constexpr char TProxies[] = "TProxies";
constexpr char ProxyName[] = "ProxyName";
constexpr char ProxyUrl[] = "ProxyUrl";
constexpr char ProxyUser[] = "ProxyUser";
constexpr char ProxyPass[] = "ProxyPass";
constexpr char ProxyPort[] = "ProxyPort";

// Favourites.
constexpr char TLocalFavorites[] = "TLocalFavorites";
constexpr char TRemoteFavorites[] = "TRemoteFavorites";
constexpr char THybridFavorites[] = "THybridFavorites";
constexpr char IDLocalFavorite[] = "IDLocalFavorite";
constexpr char IDRemoteFavorite[] = "IDRemoteFavorite";
constexpr char IDHybridFavorite[] = "IDHybridFavorite";
constexpr char NickName[] = "NickName";
constexpr char SO[] = "SO";
constexpr char RemoteFolder[] = "RemoteFolder";

// Recent files, confirmations, helpers, windows.
constexpr char TRecentFiles[] = "TRecentFiles";
constexpr char IDRecent[] = "IDRecent";
constexpr char IsRemote[] = "IsRemote";
constexpr char ToShow[] = "ToShow";
constexpr char ToOpen[] = "ToOpen";
constexpr char TConfirmations[] = "TConfirmations";
constexpr char IDConfirmation[] = "IDConfirmation";
constexpr char Target[] = "Target";
constexpr char Type[] = "Type";
constexpr char THelpers[] = "THelpers";
constexpr char IDHelper[] = "IDHelper";
constexpr char Identifier[] = "Identifier";
constexpr char Label[] = "Label";
constexpr char Description[] = "Description";
// The one table name here that starts with a small t, so an exact-case test for a leading "T"
// would miss it.
constexpr char tWindows[] = "tWindows";
constexpr char IDWin[] = "IDWin";
constexpr char wxID[] = "wxID";
constexpr char topPos[] = "topPos";
constexpr char leftPos[] = "leftPos";
constexpr char width[] = "width";
constexpr char height[] = "height";

// Editor languages, styles and types.
constexpr char TEditorLangs[] = "TEditorLangs";
constexpr char IDLang[] = "IDLang";
constexpr char LangName[] = "LangName";
constexpr char Lexer[] = "Lexer";
constexpr char FilePattern[] = "FilePattern";
constexpr char Folds[] = "Folds";
constexpr char StyleBits[] = "StyleBits";
constexpr char DisplayPos[] = "DisplayPos";
constexpr char ShortName[] = "ShortName";
constexpr char TEditorStyles[] = "TEditorStyles";
constexpr char StyleIndex[] = "StyleIndex";
constexpr char IDType[] = "IDType";
constexpr char Words[] = "Words";
constexpr char TEditorTypes[] = "TEditorTypes";
constexpr char TypeIndex[] = "TypeIndex";
constexpr char TypeName[] = "TypeName";
constexpr char Foreground[] = "Foreground";
constexpr char Background[] = "Background";
constexpr char Fontname[] = "Fontname";
constexpr char Fontsize[] = "Fontsize";
constexpr char FontStyle[] = "FontStyle";  // TEditorTypes
constexpr char LetterCase[] = "LetterCase";

// Editor configuration and extra settings.
constexpr char TEditorConfig[] = "TEditorConfig";
constexpr char IDEditorCommon[] = "IDEditorCommon";
constexpr char ECName[] = "ECName";
constexpr char ECValue[] = "ECValue";
constexpr char ECFormat[] = "ECFormat";
constexpr char TEditorExtraSetts[] = "TEditorExtraSetts";
constexpr char SettName[] = "SettName";
constexpr char DisplayName[] = "DisplayName";
constexpr char Fontstyle[] = "Fontstyle";  // TEditorExtraSetts

// Snippets and templates.
constexpr char TSnippets[] = "TSnippets";
constexpr char TUserSnippets[] = "TUserSnippets";
constexpr char IDSnippet[] = "IDSnippet";
constexpr char Value[] = "Value";
constexpr char CursorPos[] = "CursorPos";
constexpr char TTemplates[] = "TTemplates";
constexpr char IDTemplate[] = "IDTemplate";
// Distinct from IDApp in C++ though SQLite treats the two as the same column name; the difference
// shows once names are compared or stored as text.
constexpr char IDAPP[] = "IDAPP";  // TTemplates spells its application column so
constexpr char TemplateName[] = "TemplateName";
constexpr char Code[] = "Code";
constexpr char CodeType[] = "CodeType";

// Keywords and auto-completion.
constexpr char TEditorKeywords[] = "TEditorKeywords";
// Begins with the whole of TEditorKeywords, so matching tables by that prefix would pick up both;
// compare full names.
constexpr char TEditorKeywordsValues[] = "TEditorKeywordsValues";
constexpr char TEditorAutoKeywords[] = "TEditorAutoKeywords";
constexpr char TEditorAutoParameters[] = "TEditorAutoParameters";
constexpr char TEditorAutoValues[] = "TEditorAutoValues";
constexpr char IDKey[] = "IDKey";
constexpr char KeyIndex[] = "KeyIndex";
// Not interchangeable with IDKey, just as IDAutoParam is not with IDParam; swapping them compiles
// and only shows when the query runs.
constexpr char IDAutoKey[] = "IDAutoKey";
constexpr char AutoKeyValue[] = "AutoKeyValue";
constexpr char SelfClosed[] = "SelfClosed";
constexpr char IDAutoParam[] = "IDAutoParam";
constexpr char IDParam[] = "IDParam";

}  // namespace sdb
