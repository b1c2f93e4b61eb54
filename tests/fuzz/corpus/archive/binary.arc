[VyArcHdr]
FileType=Vaskora Project
FileVersion=3
ToolVersion=2.0
FileName=x.vkp
FileDate=01.02.2026 10:00:00
CheckSum=0
DataCrypt=0

[Bin]
Image=#8
Image0=0001020304050607

