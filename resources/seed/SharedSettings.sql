-- Seed of the shared settings file "SharedSettings.qfs".
-- Rules every change keeps:
--   * exactly one INTEGER PRIMARY KEY per table (upgrades and re-enciphering key rows by it);
--   * integers INTEGER, texts TEXT; NOT NULL only together with a DEFAULT;
--   * no TApplications row, no "...Model" table, no editor rows;
--   * no MagicNumber and no EncryptionKey: every file draws its own key;
--   * a registered (enciphered) column is a TEXT column written through the
--     table classes' inserts and updates and never compared in SQL; a column
--     registered later keeps its old rows plain, so never register an existing one.

CREATE TABLE TGlobalSettings (
  IDGlobal INTEGER PRIMARY KEY,
  GlobalEncrypt INTEGER NOT NULL DEFAULT 0,
  GlobalName TEXT,
  GlobalValue TEXT,
  GlobalFormat INTEGER NOT NULL DEFAULT 0
);
INSERT INTO TGlobalSettings (GlobalEncrypt, GlobalName, GlobalValue, GlobalFormat)
  VALUES (0, 'DataBaseVersion', '1.0.10', 2);
INSERT INTO TGlobalSettings (GlobalEncrypt, GlobalName, GlobalValue, GlobalFormat)
  VALUES (0, 'UsesPassword', '0', 0);

CREATE TABLE TEncryptedTables (
  IDEncTable INTEGER PRIMARY KEY,
  TableName TEXT
);
CREATE TABLE TEncryptedFields (
  IDField INTEGER PRIMARY KEY,
  IDTable INTEGER,
  FieldName TEXT
);
INSERT INTO TEncryptedTables (IDEncTable, TableName) VALUES (1, 'TServers');
INSERT INTO TEncryptedTables (IDEncTable, TableName) VALUES (2, 'TProxies');
INSERT INTO TEncryptedFields (IDField, IDTable, FieldName) VALUES (1, 1, 'ServerPass');
INSERT INTO TEncryptedFields (IDField, IDTable, FieldName) VALUES (2, 2, 'ProxyPass');

CREATE TABLE TApplications (
  IDApp INTEGER PRIMARY KEY,
  AppName TEXT,
  UsesCommonEditor INTEGER NOT NULL DEFAULT 1,
  UsesCommonServers INTEGER NOT NULL DEFAULT 1,
  UsesCommonProxies INTEGER NOT NULL DEFAULT 1,
  UsesCommonTemplates INTEGER NOT NULL DEFAULT 1,
  AppVersion TEXT
);

CREATE TABLE TServers (
  IDServer INTEGER PRIMARY KEY,
  IDApp INTEGER,
  ServerName TEXT,
  Url TEXT,
  ServerUser TEXT,
  ServerPass TEXT,
  Protocol INTEGER,
  localDir TEXT,
  remoteDir TEXT,
  port INTEGER,
  connections INTEGER,
  comment TEXT,
  IDProxy INTEGER,
  PassiveMode INTEGER,
  ModDateSet INTEGER,
  ModDateGet INTEGER,
  CurlSwitches INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE TProxies (
  IDProxy INTEGER PRIMARY KEY,
  IDApp INTEGER,
  ProxyName TEXT,
  ProxyUrl TEXT,
  ProxyUser TEXT,
  ProxyPass TEXT,
  ProxyPort INTEGER
);

CREATE TABLE TExtraSettings (
  IDExtraSettings INTEGER PRIMARY KEY,
  IDApp INTEGER,
  ESName TEXT,
  ESValue TEXT,
  ESFormat INTEGER
);

CREATE TABLE TRecentProjects (
  IDProject INTEGER PRIMARY KEY,
  IDApp INTEGER,
  ProjectName TEXT,
  ProjectPath TEXT
);

CREATE TABLE TRecentFiles (
  IDRecent INTEGER PRIMARY KEY,
  IDApp INTEGER,
  IsRemote INTEGER,
  ToShow TEXT,
  ToOpen TEXT
);

CREATE TABLE TConfirmations (
  IDConfirmation INTEGER PRIMARY KEY,
  IDApp INTEGER,
  Target TEXT,
  Type INTEGER
);

CREATE TABLE tWindows (
  IDWin INTEGER PRIMARY KEY,
  IDApp INTEGER,
  wxID INTEGER,
  topPos INTEGER,
  leftPos INTEGER,
  width INTEGER,
  height INTEGER
);

CREATE TABLE TLocalFavorites (
  IDLocalFavorite INTEGER PRIMARY KEY,
  IDApp INTEGER,
  SO INTEGER,
  Url TEXT,
  NickName TEXT
);

CREATE TABLE TRemoteFavorites (
  IDRemoteFavorite INTEGER PRIMARY KEY,
  IDApp INTEGER,
  IDServer INTEGER,
  RemoteFolder TEXT,
  NickName TEXT
);

CREATE TABLE THybridFavorites (
  IDHybridFavorite INTEGER PRIMARY KEY,
  IDApp INTEGER,
  IDLocalFavorite INTEGER,
  IDRemoteFavorite INTEGER,
  NickName TEXT
);

CREATE TABLE THelpers (
  IDHelper INTEGER PRIMARY KEY,
  IDLang INTEGER,
  Identifier INTEGER,
  Label TEXT,
  Description TEXT
);

CREATE TABLE TEditorLangs (
  IDLang INTEGER PRIMARY KEY,
  LangName TEXT,
  Lexer INTEGER,
  FilePattern TEXT,
  Folds INTEGER,
  StyleBits INTEGER,
  DisplayPos INTEGER,
  ShortName TEXT
);

CREATE TABLE TEditorStyles (
  IDStyle INTEGER PRIMARY KEY,
  IDLang INTEGER,
  StyleIndex INTEGER,
  IDType INTEGER,
  Words INTEGER,
  Description TEXT
);

-- FontStyle here, Fontstyle in TEditorExtraSetts: both spellings are in use.
CREATE TABLE TEditorTypes (
  TypeIndex INTEGER PRIMARY KEY,
  IDApp INTEGER,
  TypeName TEXT,
  Foreground INTEGER,
  Background INTEGER,
  Fontname TEXT,
  Fontsize INTEGER,
  FontStyle INTEGER,
  LetterCase INTEGER,
  IDLang INTEGER
);

CREATE TABLE TEditorConfig (
  IDConfig INTEGER PRIMARY KEY,
  IDEditorCommon INTEGER,
  IDApp INTEGER,
  ECName TEXT,
  ECValue TEXT,
  ECFormat INTEGER
);

CREATE TABLE TEditorExtraSetts (
  IDExtraSett INTEGER PRIMARY KEY,
  IDLang INTEGER,
  SettName TEXT,
  DisplayName TEXT,
  Foreground INTEGER,
  Background INTEGER,
  Fontname TEXT,
  Fontsize INTEGER,
  Fontstyle INTEGER
);

CREATE TABLE TSnippets (
  IDSnippet INTEGER PRIMARY KEY,
  IDLang INTEGER,
  Label TEXT,
  Description TEXT,
  Value TEXT
);

CREATE TABLE TUserSnippets (
  IDSnippet INTEGER PRIMARY KEY,
  IDLang INTEGER,
  Label TEXT,
  Description TEXT,
  Value TEXT,
  CursorPos INTEGER
);

-- The application column is spelled IDAPP in this table.
CREATE TABLE TTemplates (
  IDTemplate INTEGER PRIMARY KEY,
  IDAPP INTEGER,
  TemplateName TEXT,
  Description TEXT,
  Code TEXT,
  CodeType INTEGER
);

CREATE TABLE TEditorKeywords (
  IDKey INTEGER PRIMARY KEY,
  IDLang INTEGER,
  KeyIndex INTEGER
);

CREATE TABLE TEditorKeywordsValues (
  IDKeywordValue INTEGER PRIMARY KEY,
  IDKey INTEGER,
  Value TEXT
);

CREATE TABLE TEditorAutoKeywords (
  IDAutoKey INTEGER PRIMARY KEY,
  IDLang INTEGER,
  AutoKeyValue TEXT,
  SelfClosed INTEGER
);

CREATE TABLE TEditorAutoParameters (
  IDAutoParam INTEGER PRIMARY KEY,
  IDLang INTEGER,
  IDAutoKey INTEGER,
  Value TEXT
);

CREATE TABLE TEditorAutoValues (
  IDAutoValue INTEGER PRIMARY KEY,
  IDLang INTEGER,
  IDAutoKey INTEGER,
  IDParam INTEGER,
  Value TEXT
);
