# cmake -DIN=file -DOUT=file.txt -P crlf.cmake
# Copies a text file with every line ended by CR LF, for Windows' own tools;
# a file that has them already comes out as it was.
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
