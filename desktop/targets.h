#pragma once
// The file items the commands open, exactly as the commands write them:
// relative to the working directory unless absolute, with the backslash as
// the path separator. The file system decides whether case matters. Web
// targets are settings (Settings::targets), so they can be pointed elsewhere.
namespace targets {

// The test document, with upper- and lower-case extension.
inline constexpr const char* kTestDocx = "TEST.DOCX";
inline constexpr const char* kTestDocxLower = "TEST.docx";
// The test presentation.
inline constexpr const char* kTestPptx = "TEST.PPTX";
// The help text.
inline constexpr const char* kHelpText = "meru.TXT";
// The batch file that packages the program into an executable.
inline constexpr const char* kPackageBatch = "set37R.BAT";
// The item named AI in the working directory.
inline constexpr const char* kAi = "AI";
// The folder of pictures and three pictures in it.
inline constexpr const char* kLife = "LIFE";
inline constexpr const char* kLifeRgoo = "LIFE\\PRGOO.PNG";
inline constexpr const char* kLifeFood = "LIFE\\PFOOD.jpg";
inline constexpr const char* kLifeCrab = "LIFE\\PCRAB.jpg";
// A document at an absolute path with a drive letter.
inline constexpr const char* kFilmingDoc = "D:\\115\\226\\拍片M3.docx";

}  // namespace targets
