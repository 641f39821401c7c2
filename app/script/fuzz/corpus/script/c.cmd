AddText(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,"Arial","x\"y",14);
BeginDIBSeq("C:\\f\\sunset");
Rotate(-0x10);
