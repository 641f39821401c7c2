/* comment
*/
// remark
CreateNewLayer("t","Multiply",50,1,0);
SetLayerOptions("t","Screen",70,1,0,0,0,0,0,0,0);
GroupLayer();
UngroupLayer();
BringLayerToFront();
SendLayerBackward();
AlignLayer(2);
DistributeLayer(1);
DeleteLayer();
Edges(3,1);
AddText(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,"Arial","x\"y",14);
AddLine(1,1,20,10,3,0,14);
