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
constexpr char IDServer[] = "IDServer";
constexpr char ServerName[] = "ServerName";
constexpr char Url[] = "Url";
constexpr char ServerUser[] = "ServerUser";
constexpr char ServerPass[] = "ServerPass";
constexpr char Protocol[] = "Protocol";
constexpr char localDir[] = "localDir";
constexpr char remoteDir[] = "remoteDir";
constexpr char port[] = "port";
constexpr char connections[] = "connections";
constexpr char comment[] = "comment";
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

}  // namespace sdb
